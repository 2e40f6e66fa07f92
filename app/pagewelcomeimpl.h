#ifndef PAGEWELCOMEIMPL_H
#define PAGEWELCOMEIMPL_H

#include "pagewelcome.h"

/// The greeting page; a prerelease build says so.
class CPageWelcomeImpl : public CPageWelcome
{
    Q_OBJECT

public:
    explicit CPageWelcomeImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageWelcomeImpl() override;

private:
    Q_DISABLE_COPY(CPageWelcomeImpl)
};

#endif // PAGEWELCOMEIMPL_H
