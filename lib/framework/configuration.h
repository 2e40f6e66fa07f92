#ifndef CONFIGURATION_H
#define CONFIGURATION_H

#include <QDomElement>
#include <QString>

#include <memory>

class CConfigurationPrivate;

/// The program's optional XML configuration file. Keys are looked up by a small path language;
/// values written as tr("...") are translated through the file's localization section or a
/// compiled message file.
class CConfiguration
{
public:
    enum State {
        NotLoaded = 0,
        NoFile = 1,
        Loaded = 2,
        CannotOpen = 3,
        XmlError = 4,
        NoConfigurationElement = 5,
    };
    enum LocalizationState {
        NoLanguage = 0,
        TranslationsAvailable = 1,
        NoTranslations = 2,
    };

    CConfiguration();
    ~CConfiguration();

    bool load(const QString &fileName, const QString &language);
    bool loadDefault(const QString &basePath, const QString &resourceDir, const QString &language);

    QString resourceDir() const;
    void setResourceDir(const QString &dir);

    State state() const;
    QString errorText() const;
    int errorLine() const;
    QString fileName() const;
    QString language() const;
    LocalizationState localizationState() const;

    QString stringValue(const QString &path, const QString &defaultValue = QString(),
        const QDomNode &start = QDomNode()) const;
    int intValue(
        const QString &path, int defaultValue = 0, const QDomNode &start = QDomNode()) const;
    /// Every element the path selects, in document order.
    QList<QDomElement> find(const QString &path, const QDomNode &start = QDomNode()) const;

    QString translate(const QString &text) const;
    void setLanguage(const QString &code);

private:
    Q_DISABLE_COPY(CConfiguration)
    std::unique_ptr<CConfigurationPrivate> const d;
};

#endif // CONFIGURATION_H
