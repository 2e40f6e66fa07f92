#ifndef WIZARDPAGEWELCOME_P_H
#define WIZARDPAGEWELCOME_P_H

#include <QString>

class QFrame;
class QLabel;
class QPixmap;
class QVBoxLayout;
class QWidget;

// The look that welcome and completion pages share: a tall picture down the left side, an
// icon over its top and a white header with a large title to its right.
class CWizardPageWelcomePrivate
{
public:
    // Builds the look on page, with the built-in pictures and the given texts.
    CWizardPageWelcomePrivate(QWidget *page, const QString &title, const QString &subTitle);

    void setIcon(const QPixmap &icon);

    QLabel *labelImage = nullptr;
    QLabel *labelIcon = nullptr;
    QFrame *headerFrame = nullptr;
    QLabel *labelTitle = nullptr;
    QLabel *labelSubTitle = nullptr;
    QVBoxLayout *contentLayout = nullptr;
};

// Paints widget as the page's paper: the background and the text of the theme's content area
// (white and black in a light theme).
void setContentAreaColors(QWidget *widget);

#endif // WIZARDPAGEWELCOME_P_H
