#include "wizardpagewelcome.h"

#include "wizardpagewelcome_p.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>

namespace {

// The side picture fills the whole height of the page, however tall the wizard is: it is
// scaled up with its proportions kept, its top at the top and centred across, and what passes
// the side panel's width is cut off.
class SidePicture : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QPixmap picture = pixmap();
        if (picture.isNull() || picture.height() >= height()) {
            QLabel::paintEvent(event);
            return;
        }
        const QSize scaled = picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(QPoint((width() - scaled.width()) / 2, 0), scaled), picture);
    }
};

} // namespace

void setContentAreaColors(QWidget *widget)
{
    // Background and text both come from the theme's content-area roles, so that a dark theme
    // never puts its light text on a forced white background.
    const QPalette theme = QApplication::palette(widget);
    QPalette palette = widget->palette();
    for (const QPalette::ColorGroup group :
        {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, theme.color(group, QPalette::Base));
        palette.setColor(group, QPalette::WindowText, theme.color(group, QPalette::Text));
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

CWizardPageWelcomePrivate::CWizardPageWelcomePrivate(
    QWidget *page, const QString &title, const QString &subTitle)
{
    setContentAreaColors(page);
    page->setWindowTitle(QString());

    labelImage = new SidePicture(page);
    labelImage->setObjectName(QStringLiteral("d->labelImage"));
    labelImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelImage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    headerFrame = new QFrame(page);
    headerFrame->setObjectName(QStringLiteral("d->headerFrame"));
    setContentAreaColors(headerFrame);
    // At most 100 pixels high, unless the font needs more for the title and the sub-title.
    headerFrame->setMaximumHeight(qMax(100, QFontMetrics(page->font()).height() * 7));

    auto *headerFrameLayout = new QVBoxLayout(headerFrame);
    headerFrameLayout->setObjectName(QStringLiteral("headerFrameLayout"));
    headerFrameLayout->setContentsMargins(11, 11, 11, 11);
    headerFrameLayout->setSpacing(6);

    labelTitle = new QLabel(title, headerFrame);
    labelTitle->setObjectName(QStringLiteral("d->labelTitle"));
    setContentAreaColors(labelTitle);
    // 13 points with the usual desktop font, larger with a larger one.
    QFont titleFont = labelTitle->font();
    titleFont.setPointSizeF(qMax<qreal>(13, titleFont.pointSizeF() * 1.3));
    labelTitle->setFont(titleFont);
    labelTitle->setWordWrap(true);
    labelTitle->setMinimumWidth(100);
    labelTitle->setMaximumHeight(qMax(44, QFontMetrics(titleFont).lineSpacing() * 2 + 4));
    headerFrameLayout->addWidget(labelTitle);

    labelSubTitle = new QLabel(subTitle, headerFrame);
    labelSubTitle->setObjectName(QStringLiteral("d->labelSubTitle"));
    setContentAreaColors(labelSubTitle);
    labelSubTitle->setWordWrap(true);
    labelSubTitle->setMinimumWidth(100);
    headerFrameLayout->addWidget(labelSubTitle);

    // The header keeps the width of the page less the side picture and a 10 pixel margin.
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 10, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(labelImage);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(headerFrame);
    contentLayout = new QVBoxLayout;
    contentLayout->setContentsMargins(11, 6, 1, 11);
    contentLayout->setSpacing(6);
    column->addLayout(contentLayout, 1);
    // Keeps the header at the top while the content is still empty.
    column->addStretch(0);
    pageLayout->addLayout(column, 1);

    // The icon sits over the top of the side picture.
    labelIcon = new QLabel(page);
    labelIcon->setObjectName(QStringLiteral("d->labelIcon"));
    labelIcon->setGeometry(10, 5, 78, 78);
    labelIcon->setScaledContents(true);
    labelIcon->raise();
}

void CWizardPageWelcomePrivate::setIcon(const QPixmap &icon)
{
    labelIcon->setPixmap(icon);
    labelIcon->setVisible(!icon.isNull());
}

CWizardPageWelcome::CWizardPageWelcome(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : CWizardPage(parent, name, flags)
    , d(new CWizardPageWelcomePrivate(this, tr("Welcome to the Sample Setup Wizard"),
          tr("This wizard will guide you through the installation/configuration of the Sample "
             "product.")))
{
    setStyleLabels(d->labelTitle, d->labelSubTitle, d->labelImage);
    setDefaultFlags(false, true, false, false, true);
    setAppropriate(true);
    setBuiltInPicture(d->labelImage, QStringLiteral("wizardwelcome"), QSize(164, 314));
    setBuiltInPicture(d->labelIcon, QStringLiteral("wizardicon"), QSize(50, 50));
}

CWizardPageWelcome::~CWizardPageWelcome() = default;

QPixmap CWizardPageWelcome::icon() const
{
    drawBuiltInPicture(d->labelIcon);
    return d->labelIcon->pixmap();
}

QVBoxLayout *CWizardPageWelcome::contentLayout() const
{
    return d->contentLayout;
}

void CWizardPageWelcome::setIcon(const QPixmap &icon)
{
    forgetBuiltInPicture(d->labelIcon);
    d->setIcon(icon);
}
