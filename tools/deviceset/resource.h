// Resource ids of QuorinDeviceSet.exe.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_ZRDEVICESET_DIALOG 102
// The page ids 130 to 132 are repeated as plain numbers in kPages of port_pages.cpp; change both
// together.
#define IDD_DLG_KAVREN_NOLTA 130
#define IDD_DLG_GALIM 131
#define IDD_DLG_MIRVO_NOLTA 132
#define IDC_LIST_CARD 1001
#define IDC_STATIC_VERSION 1002
#define IDC_BTN_SAVE 1003
#define IDM_ABOUTBOX 0x10
#ifndef IDC_STATIC
#define IDC_STATIC -1
#endif
