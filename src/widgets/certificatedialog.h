#pragma once

#include <QDialog>

#include "gallery/certificateinfo.h"

class QPushButton;

/// Shows a server certificate the system does not trust, with its details and why, and asks
/// whether to trust it for that server. Refuse is the default: Enter and Escape refuse.
class CertificateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CertificateDialog(const CertificateInfo &certificate, QWidget *parent = nullptr);

    QPushButton *trustButton() const { return m_trustButton; }
    QPushButton *refuseButton() const { return m_refuseButton; }

private:
    QPushButton *m_trustButton;
    QPushButton *m_refuseButton;
};
