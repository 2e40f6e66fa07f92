#include "havediskdlg.h"

#include "picture.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The widgets are children of the dialog and are deleted by it; the pointers here do not own them.
// They are set in the constructor and stay valid as long as the dialog does.
class CHaveDiskDlgPrivate
{
public:
    QLabel *imgIconDisk = nullptr;
    QLabel *labelText = nullptr;
    QLabel *labelCopyFrom = nullptr;
    QLineEdit *lineEdit = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnBrowse = nullptr;
    QString filter;
};

CHaveDiskDlg::CHaveDiskDlg(QWidget *parent, const char *name, bool modal)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::MSWindowsFixedSizeDialogHint)
    , d(new CHaveDiskDlgPrivate)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("CHaveDisk"));
    setModal(modal);
    setWindowTitle(tr("Sample From Disk"));
    // Everything sits at fixed positions, so the window cannot usefully change its size.
    setFixedSize(428, 149);

    d->imgIconDisk = new QLabel(this);
    d->imgIconDisk->setObjectName(QStringLiteral("imgIconDisk"));
    d->imgIconDisk->setGeometry(20, 10, 48, 36);
    d->imgIconDisk->setScaledContents(false);
    d->imgIconDisk->setAlignment(Qt::AlignCenter);
    const QPixmap disk = CPicture::pixmap(QStringLiteral("disk"), QSize(32, 32));
    d->imgIconDisk->setPixmap(disk);
    d->imgIconDisk->setVisible(!disk.isNull());

    d->labelText = new QLabel(tr("Browse to the appropriate file(s) and click OK."), this);
    d->labelText->setObjectName(QStringLiteral("labelText"));
    d->labelText->setGeometry(70, 11, 255, 35);
    d->labelText->setWordWrap(true);

    d->labelCopyFrom = new QLabel(tr("Copy Files from:"), this);
    d->labelCopyFrom->setObjectName(QStringLiteral("labelCopyFrom"));
    d->labelCopyFrom->setGeometry(74, 96, 255, 16);

    d->lineEdit = new QLineEdit(this);
    d->lineEdit->setObjectName(QStringLiteral("LineEdit1"));
    d->lineEdit->setGeometry(69, 116, 260, 21);

    d->btnOK = new QPushButton(tr("&OK"), this);
    d->btnOK->setObjectName(QStringLiteral("btnOK"));
    d->btnOK->setGeometry(340, 11, 75, 25);
    d->btnOK->setDefault(true);

    d->btnCancel = new QPushButton(tr("&Cancel"), this);
    d->btnCancel->setObjectName(QStringLiteral("btnCancel"));
    d->btnCancel->setGeometry(340, 41, 75, 25);

    d->btnBrowse = new QPushButton(tr("&Browse..."), this);
    d->btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    d->btnBrowse->setGeometry(340, 115, 75, 25);

    connect(d->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(d->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->btnBrowse, &QPushButton::clicked, this, &CHaveDiskDlg::btnBrowse_clicked);
}

CHaveDiskDlg::~CHaveDiskDlg() = default;

QString CHaveDiskDlg::fileName() const
{
    return d->lineEdit->text();
}

void CHaveDiskDlg::setFileName(const QString &fileName)
{
    d->lineEdit->setText(fileName);
    // What the user types replaces the proposal instead of being appended to it.
    d->lineEdit->selectAll();
    // Gives the field the keyboard focus, so typing goes straight to the selected text.
    d->lineEdit->setFocus();
}

QString CHaveDiskDlg::text() const
{
    return d->labelText->text();
}

void CHaveDiskDlg::setText(const QString &text)
{
    d->labelText->setText(text);
}

QString CHaveDiskDlg::textCopyFrom() const
{
    return d->labelCopyFrom->text();
}

void CHaveDiskDlg::setTextCopyFrom(const QString &text)
{
    d->labelCopyFrom->setText(text);
}

QString CHaveDiskDlg::filter() const
{
    return d->filter;
}

void CHaveDiskDlg::setFilter(const QString &filter)
{
    d->filter = filter;
}

void CHaveDiskDlg::btnBrowse_clicked()
{
    // The current text is where the file dialog starts. A cancelled dialog returns an empty
    // string, which leaves the field alone and emits nothing.
    const QString chosen
        = QFileDialog::getOpenFileName(this, tr("Locate File"), d->lineEdit->text(), d->filter);
    if (chosen.isEmpty())
        return;
    d->lineEdit->setText(chosen);
    // Emitted after the field is updated, so a slot that calls fileName() already gets the new
    // name.
    Q_EMIT fileNameChanged(chosen);
}
