/*
 * Builds a page from a header band, a sunken line and a content area stacked in one vertical
 * layout. The constructor creates the widgets, then hands the title, sub-title and picture labels
 * to the base class, which reads and writes their contents and draws the queued icon when the page
 * is polished. Callers put their widgets into contentLayout(), whose stretch gives it the height
 * that the header does not take.
 */
#include "wizardpageinterior.h"

#include "wizardpagewelcome_p.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

// Plain pointers are enough: the widgets are children of the page and the layout becomes part of
// the page's layout, so Qt deletes them with the page.
class CWizardPageInteriorPrivate
{
public:
    QFrame *headerFrame = nullptr;
    QFrame *titleFrame = nullptr;
    QFrame *subTitleFrame = nullptr;
    QLabel *labelTitle = nullptr;
    QLabel *labelSubTitle = nullptr;
    QLabel *labelImage = nullptr;
    QVBoxLayout *contentLayout = nullptr;
};

CWizardPageInterior::CWizardPageInterior(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : CWizardPage(parent, name, flags)
    , d(new CWizardPageInteriorPrivate)
{
    d->headerFrame = new QFrame(this);
    d->headerFrame->setObjectName(QStringLiteral("headerFrame"));
    setContentAreaColors(d->headerFrame);
    // 60 pixels high, or what a large font needs for the title and two lines of sub-title.
    d->headerFrame->setMinimumHeight(60);
    d->headerFrame->setMinimumWidth(200);

    auto *headerFrameLayout = new QHBoxLayout(d->headerFrame);
    headerFrameLayout->setObjectName(QStringLiteral("headerFrameLayout"));
    // The 50 pixel picture and the margins of 5 above and below add up to the header's 60 pixel
    // minimum.
    headerFrameLayout->setContentsMargins(6, 5, 6, 5);
    headerFrameLayout->setSpacing(6);

    d->titleFrame = new QFrame(d->headerFrame);
    d->titleFrame->setObjectName(QStringLiteral("titleFrame"));
    setContentAreaColors(d->titleFrame);
    auto *titleFrameLayout = new QVBoxLayout(d->titleFrame);
    titleFrameLayout->setObjectName(QStringLiteral("titleFrameLayout"));
    titleFrameLayout->setContentsMargins(0, 0, 0, 0);
    titleFrameLayout->setSpacing(0);

    d->labelTitle = new QLabel(tr("Sample Header Title"), d->titleFrame);
    d->labelTitle->setObjectName(QStringLiteral("labelTitle"));
    QFont titleFont = d->labelTitle->font();
    titleFont.setWeight(QFont::Bold);
    d->labelTitle->setFont(titleFont);
    d->labelTitle->setIndent(5);
    d->labelTitle->setMinimumHeight(20);
    titleFrameLayout->addWidget(d->labelTitle);

    // Not given the content-area colours: the frame does not fill its own background, so the title
    // frame's shows through.
    d->subTitleFrame = new QFrame(d->titleFrame);
    d->subTitleFrame->setObjectName(QStringLiteral("subTitleFrame"));
    auto *subTitleFrameLayout = new QHBoxLayout(d->subTitleFrame);
    subTitleFrameLayout->setObjectName(QStringLiteral("subTitleFrameLayout"));
    subTitleFrameLayout->setContentsMargins(0, 0, 0, 0);
    subTitleFrameLayout->setSpacing(0);
    // Sets the sub-title in by a fixed 12 pixels, further than the title's indent of 5.
    subTitleFrameLayout->addSpacerItem(
        new QSpacerItem(12, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    d->labelSubTitle = new QLabel(tr("Sample header subtitle will help a user complete a certain "
                                     "task in the Sample Wizard by clarifying the task in some "
                                     "way."),
        d->subTitleFrame);
    d->labelSubTitle->setObjectName(QStringLiteral("labelSubTitle"));
    d->labelSubTitle->setWordWrap(true);
    d->labelSubTitle->setMinimumHeight(35);
    d->labelSubTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    subTitleFrameLayout->addWidget(d->labelSubTitle);
    titleFrameLayout->addWidget(d->subTitleFrame);
    headerFrameLayout->addWidget(d->titleFrame, 1);

    d->labelImage = new QLabel(d->headerFrame);
    d->labelImage->setObjectName(QStringLiteral("labelImage"));
    setContentAreaColors(d->labelImage);
    // Minimum and maximum height are both 50, so the height is fixed, while a wider picture may
    // still widen the label.
    d->labelImage->setMinimumSize(50, 50);
    d->labelImage->setMaximumHeight(50);
    d->labelImage->setAlignment(Qt::AlignCenter);
    headerFrameLayout->addWidget(d->labelImage);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("headerLine"));
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setFixedHeight(2);

    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(d->headerFrame);
    pageLayout->addWidget(line);
    d->contentLayout = new QVBoxLayout;
    d->contentLayout->setContentsMargins(11, 11, 11, 11);
    d->contentLayout->setSpacing(6);
    pageLayout->addLayout(d->contentLayout, 1);
    // Keeps the header at the top while the content is still empty.
    pageLayout->addStretch(0);

    // Has to follow the creation of the labels, because the base class keeps the pointers passed
    // here and does not look them up later.
    setStyleLabels(d->labelTitle, d->labelSubTitle, d->labelImage);
    // Back, Next and Cancel are enabled; Finish and Help are off.
    setDefaultFlags(true, true, false, false, true);
    setAppropriate(true);
    setBuiltInPicture(d->labelImage, QStringLiteral("wizardicon"), QSize(50, 50));
}

CWizardPageInterior::~CWizardPageInterior() = default;

QVBoxLayout *CWizardPageInterior::contentLayout() const
{
    return d->contentLayout;
}
