/*
 * Offers a list of languages by readable name and reports the chosen one as a code. setLanguages()
 * fills the combo box and preselects an entry; OK turns the displayed name back into a code by
 * naming every offered code again and comparing. Both directions go through languageName(), so it
 * must give the same name for a code each time. The selected code is written only when OK is
 * pressed and is empty until then.
 */
#include "languageselectiondlg.h"

#include "languagecode.h"
#include "picture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

class CLanguageSelectionDlgPrivate
{
public:
    QStringList languages;
    QString selected;
    QLabel *iconPixmap = nullptr;
    QLabel *message = nullptr;
    QComboBox *langList = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

namespace {

struct NativeName
{
    const char *code;
    const char *name; // UTF-8
};

// Looked up by exact code, so these lower-case entries do not match "DE".
constexpr NativeName nativeNames[] = {
    {"de", "Deutsch"},
    {"es", "Español"},
    {"en", "English"},
    {"fr", "Français"},
    {"it", "Italiano"},
    {"nl", "Nederlands"},
    {"pt", "Português"},
    {"sv", "Svenska"},
    {"zh", "简体中文 ( Simplified Chinese )"},
};

struct LanguageId
{
    const char *code;
    int id;
};

// Languages the system can name in English, with their language identifiers.
constexpr LanguageId languageIds[] = {
    {"da", 1030},
    {"el", 1032},
    {"fi", 1035},
    {"no", 1044},
    {"pl", 1045},
    {"de", 7},
    {"es", 10},
    {"en", 9},
    {"fr", 1036},
    {"it", 16},
    {"nl", 19},
    {"pt", 1046},
    {"sv", 29},
    {"zh", 1028},
};

} // namespace

CLanguageSelectionDlg::CLanguageSelectionDlg(QWidget *parent, const char *name, bool modal)
    : CDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::MSWindowsFixedSizeDialogHint)
    , d(new CLanguageSelectionDlgPrivate)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("CLanguageSelectionDlg"));
    setModal(modal);
    setWindowTitle(tr("Choose Language"));
    resize(321, 142);

    d->iconPixmap = new QLabel(this);
    d->iconPixmap->setObjectName(QStringLiteral("iconPixmap"));
    d->iconPixmap->setGeometry(16, 16, 32, 32);
    // A picture of another size, such as one given to setPixmap(), is scaled to the 32 by 32
    // label.
    d->iconPixmap->setScaledContents(true);
    d->iconPixmap->setPixmap(CPicture::pixmap(QStringLiteral("language"), QSize(32, 32)));

    d->message = new QLabel(this);
    d->message->setObjectName(QStringLiteral("message"));
    d->message->setGeometry(70, 10, 240, 40);
    d->message->setWordWrap(true);
    d->message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    d->message->setText(tr("Select the language for this application from the list below."));

    d->langList = new QComboBox(this);
    d->langList->setObjectName(QStringLiteral("langList"));
    d->langList->setGeometry(70, 70, 240, 20);

    d->btnOK = new QPushButton(tr("&OK"), this);
    d->btnOK->setObjectName(QStringLiteral("btnOK"));
    d->btnOK->setGeometry(140, 110, 80, 25);
    d->btnOK->setDefault(true);

    d->btnCancel = new QPushButton(tr("&Cancel"), this);
    d->btnCancel->setObjectName(QStringLiteral("btnCancel"));
    d->btnCancel->setGeometry(230, 110, 80, 25);

    // OK goes to the dialog's own slot because the choice has to be stored before the dialog is
    // accepted; Cancel needs no such step.
    connect(d->btnOK, &QPushButton::clicked, this, &CLanguageSelectionDlg::btnOK_clicked);
    connect(d->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

CLanguageSelectionDlg::~CLanguageSelectionDlg() = default;

// Tries the language's own name first, then an English name, and falls back to the code itself.
// "de" gives "Deutsch", "DE" misses the first table but is found as "de" in the second and gets
// its English name, and a code in neither table is shown as it was passed.
QString CLanguageSelectionDlg::languageName(const QString &code)
{
    for (const NativeName &entry : nativeNames) {
        if (code == QLatin1String(entry.code))
            return QString::fromUtf8(entry.name);
    }
    const QString lower = code.toLower();
    for (const LanguageId &entry : languageIds) {
        if (lower == QLatin1String(entry.code))
            return CLanguageCode::englishLanguageName(lower);
    }
    return code;
}

void CLanguageSelectionDlg::setLanguages(const QStringList &codes)
{
    d->languages = codes;
    const QString userCode = CLanguageCode::userLanguageCode();
    bool userFound = false;
    int english = -1;
    for (const QString &code : codes) {
        d->langList->addItem(languageName(code));
        const int index = d->langList->count() - 1;
        // The comparison is exact, so a code that differs from the user's in case or by a country
        // suffix is not preselected.
        if (code == userCode) {
            d->langList->setCurrentIndex(index);
            userFound = true;
        }
        if (code == QLatin1String("en"))
            english = index;
    }
    // English is only the fallback. It waits until the loop is over because the user's language
    // may come later in the list. With neither present, the combo box keeps the entry it already
    // shows.
    if (!userFound && english >= 0)
        d->langList->setCurrentIndex(english);
}

QStringList CLanguageSelectionDlg::languages() const
{
    return d->languages;
}

void CLanguageSelectionDlg::setPixmap(const QPixmap &pixmap)
{
    d->iconPixmap->setPixmap(pixmap);
}

QString CLanguageSelectionDlg::selectedLanguage() const
{
    return d->selected;
}

void CLanguageSelectionDlg::btnOK_clicked()
{
    const QString current = d->langList->currentText();
    for (const QString &code : std::as_const(d->languages)) {
        // The loop runs to the end, so if two codes share a name the later one is taken. When
        // nothing matches, as with an empty list, the earlier selection stays and the dialog is
        // still accepted.
        if (languageName(code) == current)
            d->selected = code;
    }
    accept();
}
