#ifndef LANGUAGESELECTIONDLG_H
#define LANGUAGESELECTIONDLG_H

#include "dialog.h"

#include <QStringList>

#include <memory>

class CLanguageSelectionDlgPrivate;

/// Asks at start-up in which of the offered languages the program runs.
class CLanguageSelectionDlg : public CDialog
{
    Q_OBJECT

public:
    explicit CLanguageSelectionDlg(
        QWidget *parent = nullptr, const char *name = nullptr, bool modal = false);
    ~CLanguageSelectionDlg() override;

    void setLanguages(const QStringList &codes);
    QStringList languages() const;
    void setPixmap(const QPixmap &pixmap);
    QString selectedLanguage() const;

    /// The name a language code is listed under.
    static QString languageName(const QString &code);

public Q_SLOTS:
    virtual void btnOK_clicked();

private:
    Q_DISABLE_COPY(CLanguageSelectionDlg)
    std::unique_ptr<CLanguageSelectionDlgPrivate> const d;
};

#endif // LANGUAGESELECTIONDLG_H
