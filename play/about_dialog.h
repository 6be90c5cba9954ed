// CAboutDlg: the About box.
#pragma once

#include "common/dialog.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
};
