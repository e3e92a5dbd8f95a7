#include "ui/about_dlg.h"

#include "ui/command_line.h"
#include "ui/control_bars.h"
#include "ui/resource.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog_%1").arg(IDD_ABOUTBOX));
    setWindowTitle(tr("About Vexo "));
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(ApplicationIcon().pixmap(QSize(32, 32), devicePixelRatioF()));  // sharp on a scaled screen
    icon->setFixedSize(32, 32);

    auto* text = new QLabel(tr("Vexo Version %1").arg(VersionText()), this);
    text->setObjectName(QStringLiteral("version"));

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, &CAboutDlg::OnOK);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addSpacing(8);
    layout->addWidget(text, 1, Qt::AlignVCenter);
    layout->addWidget(ok, 0, Qt::AlignTop);
    setLayout(layout);
    // A small fixed box, about as wide as the version line with the icon and the button.
    setMinimumWidth(270);
    setFixedHeight(sizeHint().height());
}
