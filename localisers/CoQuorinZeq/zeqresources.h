// Resource ids of the qualification component: strings, dialogs, controls and bitmaps.
#pragma once

#include "platform/ui/mfc/afxstr.h"

// Strings.
constexpr UINT IDS_DATE_FORMAT = 113;
// LoadString finds a string by its number, so these values have to match the ids in the module's
// string table.
constexpr UINT IDS_CAPTURED_POINTS = 115;
constexpr UINT IDS_STANDARD_DEVIATION = 116;
constexpr UINT IDS_SPHERE_PERPENDICULAR = 117;
constexpr UINT IDS_SPHERE_TANGENTIAL = 118;
constexpr UINT IDS_COMM_FAILURE = 119;
constexpr UINT IDS_POSITION = 120;
constexpr UINT IDS_POSITION_END_STOP = 121;
// Descriptions and names run in the same order, static, dynamic, sphere, and a name's id is its
// description's plus 4: 163 goes with 167.
constexpr UINT IDS_DESCRIPTION_STATIC = 163;
constexpr UINT IDS_DESCRIPTION_DYNAMIC = 164;
constexpr UINT IDS_DESCRIPTION_SPHERE = 165;
constexpr UINT IDS_NAME_STATIC = 167;
constexpr UINT IDS_NAME_DYNAMIC = 168;
constexpr UINT IDS_NAME_SPHERE = 169;
constexpr UINT IDS_CALCULATING = 183;
constexpr UINT IDS_CALIBRATION_FAILED = 184;
constexpr UINT IDS_CALIBRATE = 189;
constexpr UINT IDS_BACK = 190;
constexpr UINT IDS_TITLE = 191;
constexpr UINT IDS_PROBE_CHANGED = 192;
constexpr UINT IDS_END_ANGLE_TOO_SMALL = 193;
constexpr UINT IDS_SPHERE_DIAMETER_ZERO = 194;

// Dialogs.
constexpr UINT IDD_SELECT_METHOD = 106;
constexpr UINT IDD_PROCEDURE = 107;
constexpr UINT IDD_WIZARD = 222;

// Controls of the wizard frame.
constexpr int IDC_WIZARD_CANCEL = 1003;
constexpr int IDC_WIZARD_NEXT = 1004;
// IDC_SPHERE_PICTURE is 1054 as well. The two belong to different dialogs, and a control id has to
// be unique only among the children of one parent, so look each up from its own dialog.
constexpr int IDC_WIZARD_PAGE_AREA = 1054;

// Controls of the selection page.
constexpr int IDC_CONE = 1009;
constexpr int IDC_SPHERE = 1010;
constexpr int IDC_STATIC_POINTS = 1011;
constexpr int IDC_DYNAMIC_POINTS = 1012;
constexpr int IDC_SELECTION = 1016;
constexpr int IDC_SPHERE_DIAMETER_LABEL = 1026;
constexpr int IDC_SPHERE_DIAMETER = 1025;
constexpr int IDC_SPHERE_DIAMETER_UNIT = 1027;
constexpr int IDC_METHODS_GROUP = 1034;
constexpr int IDC_CONE_PICTURE = 1053;
constexpr int IDC_SPHERE_PICTURE = 1054;
constexpr int IDC_DESCRIPTION = 1055;
constexpr int IDC_ANGLE_LABEL = 1059;
constexpr int IDC_ANGLE = 1001;
constexpr int IDC_ANGLE_UNIT = 1060;

// Controls of the procedure page.
constexpr int IDC_PROCEDURE_GROUP = 1037;
constexpr int IDC_VIEW = 1049;
constexpr int IDC_STEP_PICTURE = 1017;
constexpr int IDC_COUNT = 1057;
constexpr int IDC_POSITION = 1062;
constexpr int IDC_SPHERE_HINT = 1063;
constexpr int IDC_FINISH = 1058;

// Bitmaps.
constexpr UINT IDB_CONE = 223;
constexpr UINT IDB_SPHERE = 224;
// Dynamic comes before static here, the reverse of the string ids and of the point controls, so
// one index cannot serve both.
constexpr UINT IDB_VIEW_DYNAMIC = 225;
constexpr UINT IDB_VIEW_STATIC = 226;
constexpr UINT IDB_STEP_1 = 227;
constexpr UINT IDB_STEP_2 = 228;
constexpr UINT IDB_STEP_3 = 229;
constexpr UINT IDB_SPHERE_STEP_1 = 230;
constexpr UINT IDB_SPHERE_STEP_2 = 231;
constexpr UINT IDB_SPHERE_STEP_3 = 232;
constexpr UINT IDB_SPHERE_VIEW_1 = 255;
// Steps 4 and 5 do not follow on from step 3: an offset added to IDB_SPHERE_STEP_1 works for the
// first three steps only, as 230 + 3 is 233, not 260.
constexpr UINT IDB_SPHERE_STEP_4 = 260;
constexpr UINT IDB_SPHERE_STEP_5 = 261;

// The wizard's end by its Finish button.
constexpr int IDFINISH = 12325;

// A string of the module's current resources.
CString ZeqString(UINT id);
