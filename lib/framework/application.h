#ifndef APPLICATION_H
#define APPLICATION_H

#include <QApplication>
#include <QStringList>

#include <memory>

class CApplicationPrivate;
class CConfiguration;

/// The one application object: where the program and its resources are, its title, icon and
/// language, the run-time properties through which start-up options reach the pages, the
/// single-instance guard, the translators and the program's message boxes.
class CApplication : public QApplication
{
    Q_OBJECT

public:
    CApplication(int &argc, char **argv);
    ~CApplication() override;

    static CApplication *instance();

    QString title() const;
    void setTitle(const QString &title);
    QString iconName() const;
    void setIconName(const QString &name);
    QString appName() const;
    QString language() const;
    void setLanguage(const QString &code);
    QString settingsPath() const;
    void setSettingsPath(const QString &path);
    QString resourceDir() const;
    QString exeDir() const;
    /// The resource folder of a program in exeDir, by the rule the application object uses;
    /// usable before the application object exists.
    static QString findResourceDir(const QString &exeDir, const QString &appName);
    /// The folders whose "<appName>.config" comes before the resource folder's, in the order
    /// they are read: for a program installed in <prefix>/bin (its resource folder
    /// <prefix>/share/<appName>), the user's $XDG_CONFIG_HOME/<appName> (~/.config), then the
    /// system's <prefix>/etc/<appName> (/etc/<appName> for the prefix /usr). Empty for a
    /// program run from its build tree or an unpacked folder.
    static QStringList configurationDirs(const QString &exeDir, const QString &appName);

    void setSingleInstance(bool on);
    /// True when another instance of the program runs; that instance is asked to bring its
    /// window to the front.
    bool activateRunningInstance();

    /// Keys compare case-insensitively; absent keys give a null text.
    QString property(const QString &key) const;
    void setProperty(const QString &key, const QString &value);
    void setProperty(const QString &key, int value);
    bool hasProperty(const QString &key) const;
    void removeProperty(const QString &key);
    QStringList propertyNames() const;

    bool loadConfiguration(const QString &fileName);
    bool initialize(bool ask);
    bool isInitialized() const;
    void loadTranslators();
    /// The file names of the translators loadTranslators() installed.
    QStringList translatorFiles() const;

    void installMainWidget(QWidget *widget);

    enum Icon { NoIcon = 0, Information = 1, Warning = 2, Critical = 3 };
    enum Button { NoButton = 0, Ok = 1, Cancel = 2, Yes = 3, No = 4 };
    static int messageBox(QWidget *parent, const QString &text, int icon, int button0,
        int button1 = NoButton, int button2 = NoButton);

    QString version() const;
    bool isPrerelease() const;

    CConfiguration &configuration();
    const CConfiguration &configuration() const;

Q_SIGNALS:
    /// Another start of the program asked this one to come to the front.
    void instanceActivated();

private:
    friend class CApplicationPrivate;
    Q_DISABLE_COPY(CApplication)
    std::unique_ptr<CApplicationPrivate> const d;
};

#endif // APPLICATION_H
