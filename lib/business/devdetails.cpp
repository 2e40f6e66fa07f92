/*
 * Builds a small dialog by hand: a read-only text box that takes the spare height, above a centred
 * button that accepts the dialog. The box is left empty here, for a derived class or the owner to
 * fill. The visible texts are set in one place, which runs once on construction and again on each
 * language change.
 */
#include "devdetails.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

CDevDetails::CDevDetails(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("CDevDetails"));
    setModal(modal);
    setMinimumSize(350, 300);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 9, 9, 9);
    layout->setSpacing(6);

    editDetails = new QTextEdit(this);
    editDetails->setObjectName(QStringLiteral("editDetails"));
    editDetails->setMinimumSize(300, 250);
    editDetails->setLineWidth(1);
    editDetails->setReadOnly(true);
    layout->addWidget(editDetails);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch();
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnClose);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The texts come first because minimumSizeHint() in the next step depends on the button's
    // caption.
    languageChange();
    resize(QSize(394, 303).expandedTo(minimumSizeHint()));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

CDevDetails::~CDevDetails() = default;

void CDevDetails::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        languageChange();
    QDialog::changeEvent(event);
}

void CDevDetails::languageChange()
{
    setWindowTitle(tr("Device Details"));
    btnClose->setText(tr("&Close"));
}
