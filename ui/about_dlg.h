// The About box: the application icon, "Vexo Version 1.0" and an OK button.
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    int DoModal() { return exec(); }
    void OnOK() { accept(); }
};
