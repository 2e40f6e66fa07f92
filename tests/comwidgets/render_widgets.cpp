// Renders the framework's windows and page styles to PNG files, for reviewing their look:
//   render_widgets <folder>
// Runs without a display (offscreen) unless QT_QPA_PLATFORM says otherwise.

#include "havediskdlg.h"
#include "languageselectiondlg.h"
#include "wizard.h"
#include "wizardpagecompletion.h"
#include "wizardpageinterior.h"
#include "wizardpagewelcome.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <cstdio>

namespace {

// Set once from the command line in main() and read by save() for each picture, so it must name an
// existing folder before the first save.
QDir target;
// Counts pictures that could not be written. A window that is never reported as exposed only gets
// a message and leaves this count alone.
int failures = 0;

// Shows the widget, lets pending layout and paint events run, then grabs it into <name>.png in the
// target folder. The widget stays visible afterwards, which lets main() save the same wizard
// repeatedly while it moves between pages.
void save(QWidget *widget, const QString &name)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        std::fprintf(stderr, "%s: window not exposed\n", qPrintable(name));
    QApplication::processEvents();
    const QString path = target.filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

void fillInterior(CWizardPageInterior *page)
{
    page->setTitle(QStringLiteral("Device Detection"));
    page->setSubTitle(QStringLiteral("The wizard is searching the network for your device."));
    page->contentLayout()->addWidget(
        new QLabel(QStringLiteral("This detection process may take several seconds.")));
    auto *bar = new QProgressBar;
    // The bar keeps its default range of 0 to 100, so 40 draws it two fifths full.
    bar->setValue(40);
    bar->setTextVisible(false);
    page->contentLayout()->addWidget(bar);
    page->contentLayout()->addWidget(new QCheckBox(QStringLiteral("Keep a backup copy")));
    // The stretch takes the spare height below the rows and keeps them at the top; fillWelcome()
    // puts its stretch first, which pushes its label to the bottom.
    page->contentLayout()->addStretch(1);
}

void fillWelcome(QVBoxLayout *content)
{
    content->addStretch(1);
    content->addWidget(new QLabel(QStringLiteral("To continue, click Next.")));
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen while QApplication is constructed, so the variable has to be
    // set before that. A variable that is set but empty also gets the offscreen default.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    target.setPath(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the target folder itself with any missing parents, and succeeds if it
    // already exists.
    if (!target.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    {
        // Each block destroys its window before the next one opens, and all of them go before the
        // QApplication does.
        CWizardPageWelcome page;
        page.resize(500, 330);
        save(&page, QStringLiteral("page-welcome"));
    }
    {
        CWizardPageInterior page;
        page.resize(500, 330);
        save(&page, QStringLiteral("page-interior"));
    }
    {
        CWizardPageCompletion page;
        page.resize(500, 330);
        save(&page, QStringLiteral("page-completion"));
    }
    {
        CWizard wizard;
        wizard.setWindowTitle(QStringLiteral("Upgrade Wizard"));
        auto *welcome = new CWizardPageWelcome(&wizard);
        fillWelcome(welcome->contentLayout());
        auto *interior = new CWizardPageInterior(&wizard);
        fillInterior(interior);
        auto *help = new CWizardPageInterior(&wizard);
        help->setEnabledHelp(true);
        auto *completion = new CWizardPageCompletion(&wizard);
        fillWelcome(completion->contentLayout());
        // The casts give the braced list a single element type, without which it could not be
        // deduced. The order of adding matches the slotNext() steps and picture names below.
        for (CWizardPage *page :
            {static_cast<CWizardPage *>(welcome), static_cast<CWizardPage *>(interior),
                static_cast<CWizardPage *>(help), static_cast<CWizardPage *>(completion)})
            wizard.addPage(page);
        save(&wizard, QStringLiteral("wizard-welcome"));
        wizard.slotNext();
        save(&wizard, QStringLiteral("wizard-interior"));
        wizard.slotNext();
        save(&wizard, QStringLiteral("wizard-interior-help"));
        wizard.slotNext();
        save(&wizard, QStringLiteral("wizard-completion"));
        // The completion page is ruled out before the help page is shown again, so this last
        // picture has the help page without an appropriate page after it.
        completion->setAppropriate(false);
        wizard.showPage(help);
        save(&wizard, QStringLiteral("wizard-finish-right-of-cancel"));
    }
    {
        CHaveDiskDlg dialog;
        dialog.setFileName(QStringLiteral("/home/user/images"));
        save(&dialog, QStringLiteral("havediskdlg"));
    }
    {
        CLanguageSelectionDlg dialog;
        dialog.setLanguages({QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("fr")});
        save(&dialog, QStringLiteral("languageselectiondlg"));
    }
    // The exit code is 0 when all pictures were written, 1 for a folder or write failure and 2 for
    // wrong usage.
    return failures ? 1 : 0;
}
