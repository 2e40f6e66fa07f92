#ifndef DEVDETAILS_H
#define DEVDETAILS_H

#include <QDialog>

class QPushButton;
class QTextEdit;

/// The form of the "Device Details" dialog: a read-only text box above a Close button.
class CDevDetails : public QDialog
{
    Q_OBJECT

public:
    explicit CDevDetails(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
        Qt::WindowFlags flags = Qt::WindowFlags());
    ~CDevDetails() override;

    QTextEdit *editDetails;
    QPushButton *btnClose;

protected:
    void changeEvent(QEvent *event) override;

private:
    void languageChange();
    Q_DISABLE_COPY(CDevDetails)
};

#endif // DEVDETAILS_H
