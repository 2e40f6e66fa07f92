#ifndef HAVEDISKDLG_H
#define HAVEDISKDLG_H

#include <QDialog>

#include <memory>

class CHaveDiskDlgPrivate;

/// Lets the user name a file from disk, typed in or picked with Browse.
class CHaveDiskDlg : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QString textCopyFrom READ textCopyFrom WRITE setTextCopyFrom)
    Q_PROPERTY(QString filter READ filter WRITE setFilter)

public:
    explicit CHaveDiskDlg(
        QWidget *parent = nullptr, const char *name = nullptr, bool modal = false);
    ~CHaveDiskDlg() override;

    QString fileName() const;
    /// Does not emit fileNameChanged(): only Browse does.
    void setFileName(const QString &fileName);
    QString text() const;
    void setText(const QString &text);
    QString textCopyFrom() const;
    void setTextCopyFrom(const QString &text);
    /// The file-type filter of the Browse dialog, as QFileDialog takes it.
    QString filter() const;
    void setFilter(const QString &filter);

public Q_SLOTS:
    virtual void btnBrowse_clicked();

Q_SIGNALS:
    void fileNameChanged(const QString &fileName);

private:
    Q_DISABLE_COPY(CHaveDiskDlg)
    std::unique_ptr<CHaveDiskDlgPrivate> const d;
};

#endif // HAVEDISKDLG_H
