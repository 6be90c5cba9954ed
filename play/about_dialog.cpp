/*
 * Builds the About box from its dialog resource and leaves the behaviour to the base class.
 */
#include "play/about_dialog.h"

#include "play/resource.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
