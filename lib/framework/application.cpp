/*
 * Holds the application-wide state behind one private object and turns the command line and the
 * configuration file into a title, icon, language and translators. The constructor derives the
 * names and folders and a forced language. loadConfiguration() then picks a file, and initialize()
 * settles language, title and icon from it. loadTranslators() reads the language and
 * installMainWidget() the icon and title, so both belong after initialize(). The title also names
 * the single-instance lock, and the widget last set as target is the one brought forward when a
 * second start asks for it.
 */
#include "application.h"

#include "application_p.h"
#include "appproperties.h"
#include "dialog.h"
#include "languagecode.h"
#include "languageselectiondlg.h"
#include "widget.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QMessageBox>
#include <QRegularExpression>

CApplicationPrivate::CApplicationPrivate(CApplication *q)
    : q(q)
{ }

// This runs while the QApplication base still exists, because d is a member of CApplication. The
// activation server, a child of q, is therefore deleted here before QObject would delete its
// children.
CApplicationPrivate::~CApplicationPrivate()
{
    releaseInstance();
}

// The target is a QPointer, so a widget destroyed elsewhere reads as null here instead of
// dangling.
void CApplicationPrivate::setTarget(QWidget *widget)
{
    target = widget;
}

namespace {

struct ButtonCode
{
    int code;
    QMessageBox::StandardButton button;
};

// Searched in both directions, so each code and each button may appear once. A button missing here
// is dropped from a message box without notice.
constexpr ButtonCode buttonCodes[] = {
    {CApplication::Ok, QMessageBox::Ok},
    {CApplication::Cancel, QMessageBox::Cancel},
    {CApplication::Yes, QMessageBox::Yes},
    {CApplication::No, QMessageBox::No},
};

// An unknown code, and CApplication::NoButton, give QMessageBox::NoButton, which is 0 and adds
// nothing when messageBox() combines the flags.
QMessageBox::StandardButton standardButton(int code)
{
    for (const ButtonCode &entry : buttonCodes) {
        if (entry.code == code)
            return entry.button;
    }
    return QMessageBox::NoButton;
}

// Takes an int because QMessageBox::exec() returns one.
int buttonCode(int standard)
{
    for (const ButtonCode &entry : buttonCodes) {
        if (entry.button == standard)
            return entry.code;
    }
    return CApplication::NoButton;
}

QString argumentText(char *argument)
{
    return QString::fromLocal8Bit(argument);
}

} // namespace

CApplication::CApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , d(new CApplicationPrivate(this))
{
    // completeBaseName() drops the folder and the last suffix: "/opt/x/tool.bin" gives "tool". The
    // name later selects the resource folder, the configuration file and the translation files, so
    // renaming the program changes what it finds.
    d->appName = QFileInfo(argumentText(argv[0])).completeBaseName();
    if (d->appName.isEmpty())
        d->appName = QFileInfo(applicationFilePath()).completeBaseName();
    d->title = d->appName;
    setApplicationName(d->appName);
    setOrganizationName(QStringLiteral("Nerovia"));
    d->resourceDir = CApplicationPrivate::findResourceDir(exeDir(), d->appName);
    d->configuration.setResourceDir(d->resourceDir);
    d->language = CLanguageCode::systemLanguageCode();

    // The prefix matches in either case and the rest is kept as typed: "-L:de" gives "de". When
    // the option is repeated, the last one wins. The property makes initialize() leave this
    // language alone.
    for (int i = 0; i < argc; ++i) {
        const QString argument = argumentText(argv[i]);
        if (argument.left(3).toLower() == QLatin1String("-l:")) {
            setProperty(AppProperty::CommandLineForcedLanguage, QStringLiteral("true"));
            d->language = argument.mid(3);
        }
    }
}

CApplication::~CApplication()
{
    // The application does not own its translators, so they are taken out of its list before the
    // vector destroys them.
    for (const auto &translator : d->translators)
        removeTranslator(translator.get());
    d->translators.clear();
}

// Null when no application object exists or when it is not a CApplication; messageBox() relies on
// that.
CApplication *CApplication::instance()
{
    return qobject_cast<CApplication *>(QCoreApplication::instance());
}

QString CApplication::title() const
{
    return d->title;
}

void CApplication::setTitle(const QString &title)
{
    d->title = title;
}

QString CApplication::iconName() const
{
    return d->iconName;
}

void CApplication::setIconName(const QString &name)
{
    d->iconName = name;
}

QString CApplication::appName() const
{
    return d->appName;
}

QString CApplication::language() const
{
    return d->language;
}

void CApplication::setLanguage(const QString &code)
{
    d->language = code;
}

QString CApplication::settingsPath() const
{
    return d->settingsPath;
}

void CApplication::setSettingsPath(const QString &path)
{
    d->settingsPath = path;
}

QString CApplication::resourceDir() const
{
    return d->resourceDir;
}

QString CApplication::exeDir() const
{
    return applicationDirPath();
}

QString CApplication::findResourceDir(const QString &exeDir, const QString &appName)
{
    return CApplicationPrivate::findResourceDir(exeDir, appName);
}

// The program counts as installed when the resource folder found is the shared one.
// canonicalFilePath() is empty for a missing folder, so the comparison then fails and the list
// stays empty.
QStringList CApplication::configurationDirs(const QString &exeDir, const QString &appName)
{
    const QDir bin(exeDir);
    const QString shared = QDir::cleanPath(bin.filePath(QStringLiteral("../share/") + appName));
    if (QDir::cleanPath(CApplicationPrivate::findResourceDir(exeDir, appName))
        != QFileInfo(shared).canonicalFilePath())
        return {};
    const QString prefix = QDir::cleanPath(bin.filePath(QStringLiteral("..")));
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable is an empty text and so not absolute; it falls back to ~/.config just as a
    // relative path does.
    if (!QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + QLatin1String("/.config");
    // From /usr/bin the prefix is /usr and the folder /etc/<appName>; from /usr/local/bin it is
    // /usr/local/etc/<appName>.
    const QString system = prefix == QLatin1String("/usr")
        ? QStringLiteral("/etc/") + appName
        : prefix + QLatin1String("/etc/") + appName;
    return {configHome + QLatin1Char('/') + appName, system};
}

// The lock is named after the title at this moment, so two starts see each other when both have
// the same title here. Changing the title later does not rename the lock.
void CApplication::setSingleInstance(bool on)
{
    if (on)
        d->otherInstanceRunning = !d->acquireInstance(d->title);
    else
        d->releaseInstance();
}

// The answer comes from the earlier setSingleInstance(true), not from a new check. It is true even
// if the message could not be delivered, and the call may block while it waits for the other
// instance's socket.
bool CApplication::activateRunningInstance()
{
    if (!d->otherInstanceRunning)
        return false;
    d->signalRunningInstance();
    return true;
}

QString CApplication::property(const QString &key) const
{
    return d->properties.value(key.toUpper());
}

void CApplication::setProperty(const QString &key, const QString &value)
{
    d->properties.insert(key.toUpper(), value);
}

void CApplication::setProperty(const QString &key, int value)
{
    setProperty(key, QString::number(value));
}

bool CApplication::hasProperty(const QString &key) const
{
    return d->properties.contains(key.toUpper());
}

void CApplication::removeProperty(const QString &key)
{
    d->properties.remove(key.toUpper());
}

// The names come back upper-cased and sorted, as the map stores them, not as the callers wrote
// them.
QStringList CApplication::propertyNames() const
{
    return d->properties.keys();
}

// A named file is the sole candidate, with no fallback. Otherwise the first existing file decides,
// even if loading it fails: a broken user file is reported, not hidden by the system's.
bool CApplication::loadConfiguration(const QString &fileName)
{
    d->configuration.setResourceDir(d->resourceDir);
    if (!fileName.isEmpty())
        return d->configuration.load(fileName, QString());
    // An installed program: the user's file, else the administrator's, else the usual places.
    for (const QString &dir : configurationDirs(exeDir(), d->appName)) {
        const QString candidate = dir + QLatin1Char('/') + d->appName + QLatin1String(".config");
        if (QFileInfo::exists(candidate))
            return d->configuration.load(candidate, QString());
    }
    return d->configuration.loadDefault(
        exeDir() + QLatin1Char('/') + d->appName, d->resourceDir, QString());
}

// The start-up settings in the order they depend on one another.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool CApplication::initialize(bool ask)
{
    // Returning true means "carry on", not "initialized": this path and a failed load leave
    // isInitialized() false. False is returned when the user dismisses the language dialog.
    if (!ask)
        return true;
    CConfiguration &config = d->configuration;
    // A file loaded earlier, or a search that found none, is not repeated; the other states lead
    // to a new attempt.
    if (config.state() != CConfiguration::Loaded && config.state() != CConfiguration::NoFile) {
        if (!loadConfiguration(QString()))
            return true;
    }

    if (!hasProperty(AppProperty::CommandLineForcedLanguage)) {
        const QString value
            = config.stringValue(QStringLiteral("language"), QStringLiteral("default"));
        if (value != QLatin1String("default")) {
            static const QRegularExpression separators(QStringLiteral("[,; ]"));
            // One piece, as in "de", is taken directly; "en;de" yields two and opens the selection
            // dialog.
            const QStringList pieces = value.split(separators, Qt::SkipEmptyParts);
            if (pieces.size() == 1) {
                if (value == QLatin1String("locale")) {
                    d->language = CLanguageCode::userLanguageCode();
                } else {
                    d->language = value;
                    config.setLanguage(value);
                }
            } else {
                // The program's language is still undecided, so the dialog is shown in the user's
                // own. This translator lives in this block and is removed after the dialog, so it
                // does not mix with the language chosen.
                QTranslator dialogTranslator;
                const bool translated = dialogTranslator.load(
                    QLatin1String("comwidgets_") + CLanguageCode::userLanguageCode(),
                    d->resourceDir);
                if (translated)
                    installTranslator(&dialogTranslator);

                CLanguageSelectionDlg dialog(nullptr, nullptr, false);
                dialog.setLanguages(pieces);
                // exec() runs an event loop, so a second start can ask for activation meanwhile;
                // the dialog is then what comes forward.
                d->setTarget(&dialog);
                const QString appIcon
                    = config.stringValue(QStringLiteral("appicon"), QStringLiteral("default"));
                if (appIcon != QLatin1String("default")) {
                    const QString iconFile = exeDir() + QLatin1Char('/') + appIcon;
                    dialog.setIconFromFile(iconFile);
                    // The picture needs a PNG: "logo" is tried as "logo.png", while "logo.png" is
                    // used unchanged. If it cannot be read, the dialog keeps its own picture.
                    const QString pictureFile = iconFile.endsWith(QLatin1String(".png"))
                        ? iconFile
                        : iconFile + QLatin1String(".png");
                    const QPixmap picture(pictureFile);
                    if (!picture.isNull())
                        dialog.setPixmap(picture);
                } else {
                    dialog.setIconFromFile(d->iconName);
                }
                const bool accepted = dialog.exec() == QDialog::Accepted;
                d->setTarget(nullptr);
                if (translated)
                    removeTranslator(&dialogTranslator);
                if (!accepted)
                    return false;
                d->language = dialog.selectedLanguage();
                config.setLanguage(d->language);
            }
        }
    }

    // Read after the language is settled, because a value written as tr("...") is translated into
    // the configuration's current language.
    const QString title = config.stringValue(QStringLiteral("apptitle"), QStringLiteral("default"));
    if (title != QLatin1String("default"))
        d->title = title;
    const QString icon = config.stringValue(QStringLiteral("appicon"), QStringLiteral("default"));
    if (icon != QLatin1String("default"))
        d->iconName = exeDir() + QLatin1Char('/') + icon;
    d->initialized = true;
    return true;
}

bool CApplication::isInitialized() const
{
    return d->initialized;
}

void CApplication::loadTranslators()
{
    if (d->language.isEmpty())
        return;
    // Qt asks the translator installed last first, so for the same message comwidgets_ wins over
    // the program's file, and that over qt_. QTranslator::load() also tries shorter names:
    // "qt_de_AT" falls back to "qt_de".
    const QString names[] = {
        QLatin1String("qt_") + d->language,
        d->appName + QLatin1Char('_') + d->language,
        QLatin1String("comwidgets_") + d->language,
    };
    for (const QString &name : names) {
        auto translator = std::make_unique<QTranslator>();
        // The toolkit's own messages also come with the system's Qt translations.
        const bool loaded = translator->load(name, d->resourceDir)
            || (name.startsWith(QLatin1String("qt_"))
                && translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        if (!loaded)
            continue;
        // The vector keeps the translator alive while it is installed. Moving the unique_ptr does
        // not move the object, so the installed pointer stays valid.
        installTranslator(translator.get());
        d->translators.push_back(std::move(translator));
    }
}

QStringList CApplication::translatorFiles() const
{
    QStringList files;
    for (const auto &translator : d->translators)
        files.append(translator->filePath());
    return files;
}

// A null widget is accepted and clears the target. The window title is replaced for a prerelease;
// otherwise the widget keeps its own.
void CApplication::installMainWidget(QWidget *widget)
{
    if (auto *w = qobject_cast<CWidget *>(widget))
        w->setIconFromFile(d->iconName);
    else if (auto *dialog = qobject_cast<CDialog *>(widget))
        dialog->setIconFromFile(d->iconName);
    d->setTarget(widget);
    if (widget && isPrerelease())
        widget->setWindowTitle(d->title + QStringLiteral(" - Prerelease: %1").arg(version()));
}

// Usable without a CApplication, then with an empty title and no window icon. The codes are
// translated both ways: Yes (3) becomes QMessageBox::Yes, and pressing it returns 3.
int CApplication::messageBox(
    QWidget *parent, const QString &text, int icon, int button0, int button1, int button2)
{
    CApplication *app = instance();
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("msgbox"));
    box.setModal(true);
    box.setWindowTitle(app ? app->title() : QString());
    // Texts carry what devices and other programs named themselves: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    // Codes 1 to 3 have the same values as QMessageBox's icons, so the cast is enough; anything
    // else shows no icon.
    box.setIcon(
        icon >= Information && icon <= Critical ? QMessageBox::Icon(icon) : QMessageBox::NoIcon);
    QMessageBox::StandardButtons buttons;
    // The flags form a set, so the order of the arguments is lost and the style arranges the
    // buttons.
    for (int code : {button0, button1, button2})
        buttons |= standardButton(code);
    box.setStandardButtons(buttons);
    if (app) {
        const QIcon windowIcon = CWidget::iconFromFile(app->iconName());
        if (!windowIcon.isNull())
            box.setWindowIcon(windowIcon);
    }
    return buttonCode(box.exec());
}

// The version information is created on first use and then shared with isPrerelease(), whichever
// is called first.
QString CApplication::version() const
{
    if (!d->versionInfo)
        d->versionInfo = std::make_unique<CModVersionInfo>();
    return d->versionInfo->versionText();
}

bool CApplication::isPrerelease() const
{
    if (!d->versionInfo)
        d->versionInfo = std::make_unique<CModVersionInfo>();
    return d->versionInfo->isPrerelease();
}

CConfiguration &CApplication::configuration()
{
    return d->configuration;
}

const CConfiguration &CApplication::configuration() const
{
    return d->configuration;
}

// Called for each activation line received from a second start. The signal goes out even without a
// target, so listeners can react before a main widget is installed.
void CApplicationPrivate::bringTargetToFront()
{
    if (target) {
        // Raising changes the stacking order but does not restore a minimized window, so that
        // comes first.
        if (target->isMinimized())
            target->showNormal();
        target->raise();
        // An open popup gets the activation in place of the target.
        QWidget *focus = QApplication::activePopupWidget();
        (focus ? focus : target.data())->activateWindow();
    }
    Q_EMIT q->instanceActivated();
}
