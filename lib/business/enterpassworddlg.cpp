/*
 * Builds a login dialog and ties it to the remembered password list. The caller sets the settings
 * path and the target before showing it, because showEvent() uses both to look up a stored entry
 * and fill the fields. Any change of text enables the OK button; pressing it stores the pair if
 * the box is ticked, then asks validate() whether the dialog may close. A subclass can override
 * validate() to test the pair while the dialog is still open.
 */
#include "enterpassworddlg.h"

#include "coredumpguard.h"
#include "picture.h"

#include "passwordstore.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// Holds plain pointers to the widgets. The dialog is their Qt parent and deletes them, so nothing
// here may delete them as well.
class CEnterPasswordDlgPrivate
{
public:
    QLabel *picture = nullptr;
    QLabel *info = nullptr;
    QLabel *targetTitle = nullptr;
    QLabel *target = nullptr;
    QLabel *userLabel = nullptr;
    QLineEdit *editUser = nullptr;
    QLabel *passwordLabel = nullptr;
    QLineEdit *editPassword = nullptr;
    QCheckBox *savePassword = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    // Root of the remembered password list; empty: nothing is remembered.
    QString settingsPath;
    bool rejected = false;
};

CEnterPasswordDlg::CEnterPasswordDlg(QWidget *parent, const QString &name, bool modal)
    : CDialog(parent)
    , d(new CEnterPasswordDlgPrivate)
{
    setObjectName(name.isEmpty() ? QStringLiteral("CEnterPasswordDlg") : name);
    // What is typed here stays in the line edit's memory.
    CCoreDumpGuard::passwordHeld();
    setModal(modal);
    resize(382, 212);
    setWindowTitle(tr("<caption>"));

    d->picture = new QLabel(this);
    d->picture->setObjectName(QStringLiteral("picture"));
    d->picture->setPixmap(CPicture::pixmap(QStringLiteral("devicepassw"), QSize(16, 16)));
    d->picture->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    d->info = new QLabel(tr("Please enter user name and password."), this);
    d->info->setObjectName(QStringLiteral("labelInfo"));
    d->info->setWordWrap(true);
    d->info->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    d->targetTitle = new QLabel(tr("<targetTitle>"), this);
    d->targetTitle->setObjectName(QStringLiteral("labelTargetTitle"));
    // Plain text makes the label show a title or target literally, even when it contains
    // characters that Qt would otherwise take for rich text markup.
    d->targetTitle->setTextFormat(Qt::PlainText);
    d->target = new QLabel(tr("<target>"), this);
    d->target->setObjectName(QStringLiteral("labelTarget"));
    d->target->setTextFormat(Qt::PlainText);

    d->userLabel = new QLabel(tr("User name:"), this);
    d->editUser = new QLineEdit(this);
    d->editUser->setObjectName(QStringLiteral("editUser"));
    d->userLabel->setBuddy(d->editUser);
    d->passwordLabel = new QLabel(tr("Password:"), this);
    d->editPassword = new QLineEdit(this);
    d->editPassword->setObjectName(QStringLiteral("editPassword"));
    d->editPassword->setEchoMode(QLineEdit::Password);
    d->passwordLabel->setBuddy(d->editPassword);

    d->savePassword = new QCheckBox(tr("Save this password in your password list"), this);
    d->savePassword->setObjectName(QStringLiteral("checkSavePassword"));

    d->btnOK = new QPushButton(tr("&Ok"), this);
    d->btnOK->setObjectName(QStringLiteral("btnOK"));
    // OK stays disabled until one of the text slots runs. With auto-default off on both buttons,
    // the Enter key triggers neither of them before those slots make OK the default.
    d->btnOK->setEnabled(false);
    d->btnOK->setAutoDefault(false);
    d->btnCancel = new QPushButton(tr("&Cancel"), this);
    d->btnCancel->setObjectName(QStringLiteral("btnCancel"));
    d->btnCancel->setAutoDefault(false);

    auto *targetRow = new QHBoxLayout;
    targetRow->addWidget(d->targetTitle);
    targetRow->addWidget(d->target, 1);

    auto *fields = new QGridLayout;
    fields->addWidget(d->userLabel, 0, 0);
    fields->addWidget(d->editUser, 0, 1);
    fields->addWidget(d->passwordLabel, 1, 0);
    fields->addWidget(d->editPassword, 1, 1);

    auto *right = new QVBoxLayout;
    right->addWidget(d->info, 1);
    right->addLayout(targetRow);
    right->addLayout(fields);
    right->addWidget(d->savePassword);

    auto *top = new QHBoxLayout;
    top->addWidget(d->picture, 0, Qt::AlignTop);
    top->addLayout(right, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->btnOK);
    buttons->addWidget(d->btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    connect(d->btnOK, &QPushButton::clicked, this, &CEnterPasswordDlg::btnOK_clicked);
    connect(d->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->editPassword, &QLineEdit::textChanged, this,
        &CEnterPasswordDlg::editPassword_textChanged);
    connect(d->editUser, &QLineEdit::textChanged, this, &CEnterPasswordDlg::editUser_textChanged);
}

// Defined here because the unique_ptr needs the complete private class to delete it, and the
// header only declares that class.
CEnterPasswordDlg::~CEnterPasswordDlg() = default;

void CEnterPasswordDlg::setSettingsPath(const QString &path)
{
    // Takes effect at the next showEvent(); a dialog already on screen is not filled again.
    d->settingsPath = path;
}

void CEnterPasswordDlg::setTargetTitle(const QString &title)
{
    d->targetTitle->setText(title);
}

void CEnterPasswordDlg::setTarget(const QString &target)
{
    d->target->setText(target);
}

void CEnterPasswordDlg::setInfo(const QString &info)
{
    d->info->setText(info);
}

void CEnterPasswordDlg::setSavePasswordVisible(bool visible)
{
    // Changes only what is displayed: showEvent() can still tick a hidden box, and btnOK_clicked()
    // still reads it.
    d->savePassword->setVisible(visible);
}

QString CEnterPasswordDlg::user() const
{
    return d->editUser->text();
}

QString CEnterPasswordDlg::password() const
{
    return d->editPassword->text();
}

bool CEnterPasswordDlg::isRejected() const
{
    return d->rejected;
}

bool CEnterPasswordDlg::validate(const QString &, const QString &)
{
    // The default check ignores both arguments. An override that returns false keeps the dialog
    // open and sets the rejected flag.
    return true;
}

void CEnterPasswordDlg::showEvent(QShowEvent *event)
{
    CDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimized window is
    // restored. Filling the fields then would overwrite what the user has typed since the dialog
    // opened.
    if (event->spontaneous() || d->settingsPath.isEmpty())
        return;
    CPasswordStore::Entry entry;
    if (!CPasswordStore::lookup(CPasswordStore::keyFor(d->settingsPath, d->target->text()), &entry))
        return;
    // An entry without a user name leaves the user field as it is, while the password field is
    // replaced in either case. These setText() calls raise textChanged when the text differs, so a
    // filled-in entry also enables OK.
    if (!entry.user.isEmpty())
        d->editUser->setText(entry.user);
    d->editPassword->setText(entry.password);
    d->savePassword->setChecked(true);
}

void CEnterPasswordDlg::btnOK_clicked()
{
    // The key is built from the same path and target text as in showEvent(), which is how the next
    // dialog for this target finds the entry.
    if (d->savePassword->isChecked() && !d->settingsPath.isEmpty())
        CPasswordStore::store(
            CPasswordStore::keyFor(d->settingsPath, d->target->text()), {user(), password()});
    if (validate(user(), password())) {
        accept();
        return;
    }
    // Without accept() the dialog stays open, so the user can correct the pair and press OK again.
    d->rejected = true;
}

void CEnterPasswordDlg::editPassword_textChanged(const QString &)
{
    // The new text is not looked at: OK stays enabled even if the field is emptied again, so an
    // empty password can be entered on purpose.
    d->btnOK->setEnabled(true);
    d->btnOK->setDefault(true);
}

void CEnterPasswordDlg::editUser_textChanged(const QString &)
{
    d->btnOK->setEnabled(true);
    d->btnOK->setDefault(true);
}
