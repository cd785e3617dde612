// Resource ids of the copy utility.
#pragma once

constexpr unsigned IDD_ABOUTBOX = 100;
constexpr unsigned IDS_ABOUTBOX = 101;
constexpr unsigned IDD_ARVOCCF_DIALOG = 102;
constexpr unsigned IDR_MAINFRAME = 128;
constexpr unsigned IDD_TREEDIALOG = 133;

constexpr int IDC_SOURCE_FOLDER = 1000;
constexpr int IDC_BROWSE = 1001;
constexpr int IDC_DIRTREE = 1002;
constexpr int IDC_SELECTED_PATH = 1003;
constexpr int IDC_VIEW_FILES = 1004;
constexpr int IDC_ABOUT_ICON = 1005;

// The system-menu command of the About entry.
constexpr unsigned IDM_ABOUTBOX = 0x0010;
