#ifndef PAGEWELCOME_H
#define PAGEWELCOME_H

#include "wizardpagewelcome.h"

class QLabel;

/// The greeting page: its texts and pictures.
class CPageWelcome : public CWizardPageWelcome
{
    Q_OBJECT

public:
    explicit CPageWelcome(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageWelcome() override;

    void setProductPixmap(const QPixmap &pixmap);

    QLabel *labelContinue = nullptr;
    QLabel *labelPrerelease = nullptr;
    QLabel *PixmapLabel1 = nullptr;

public Q_SLOTS:
    /// The text "default" (an unset configuration key) keeps the built-in title.
    void setTitle(const QString &title) override;
    void setSubTitle(const QString &subTitle) override;

private:
    Q_DISABLE_COPY(CPageWelcome)
};

#endif // PAGEWELCOME_H
