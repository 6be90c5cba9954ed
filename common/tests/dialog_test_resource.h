// Resource ids of the dialog layer's test templates.
#pragma once

#define IDD_TEST_MODAL 200
#define IDD_TEST_CHILD 201
#define IDC_TEST_LABEL 2001
#define IDC_TEST_BUTTON 2002
