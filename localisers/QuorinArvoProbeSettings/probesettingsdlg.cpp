/*
 * Shows the driver's probe database and lets the user or the host activate, create, edit, delete
 * and calibrate its probes. m_database is the copy last read or written, and row indices refer to
 * it. A change takes the driver's lock, reads the database afresh, finds the probe in it by
 * identity and writes it back, and m_database follows only when all of that succeeded.
 * UpdateProbeDB does this for all changes but calibration, which holds the lock for its whole run
 * in RunCalibration. Buttons, list notifications and registered messages end in the same
 * functions.
 */
#include "localisers/QuorinArvoProbeSettings/probesettingsdlg.h"

#include <algorithm>
#include <vector>

#include "api/interfaces/quorinzeq.h"
#include "localisers/QuorinArvoProbeSettings/cprobedblock.h"
#include "localisers/QuorinArvoProbeSettings/cprobeinfoedit.h"
#include "localisers/QuorinArvoProbeSettings/probedisplay.h"
#include "localisers/QuorinArvoProbeSettings/probesettingstexts.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/ui/mfc/afxdlg.h"

// Windows assigns these numbers at run time, so the message map has to name the variables through
// ON_REGISTERED_MESSAGE. The control sends the same variables.
const UINT UM_NEW_PROBE = ::RegisterWindowMessageW(u"UM_NEW_PROBE__ProbeSettingsDlg");
const UINT UM_EDIT_PROBE = ::RegisterWindowMessageW(u"UM_EDIT_PROBE__ProbeSettingsDlg");
const UINT UM_CALIBRATE_PROBE = ::RegisterWindowMessageW(u"UM_CALIBRATE_PROBE__ProbeSettingsDlg");
const UINT UM_ACTIVATE_PROBE = ::RegisterWindowMessageW(u"UM_ACTIVATE_PROBE__ProbeSettingsDlg");

namespace {

constexpr int kList = 1001, kSetActive = 1002, kNew = 1003, kDelete = 1004, kCalibrate = 1005, kEdit = 1006;
constexpr int kAutodetect = 1057, kRefresh = 1058, kDetailsGroup = 1056;
constexpr int kFirstDetail = 1040, kFirstLabel = 1048, kDetailCount = 8;

struct Column {
  UINT title;
  int format;
  int share;  // of 1024
};
// The order must match the indices of ProbeRowTexts, since cells are filled by position.
constexpr Column kColumns[] = {{kTextColumnName, LVCFMT_LEFT, 254},     {kTextColumnType, LVCFMT_RIGHT, 180},
                               {kTextColumnDiameter, LVCFMT_RIGHT, 180}, {kTextColumnDate, LVCFMT_RIGHT, 180},
                               {kTextColumnStdDev, LVCFMT_RIGHT, 140},   {kTextColumnTip, LVCFMT_RIGHT, 190}};

// Probes are compared by these three fields, since a position may shift between two reads.
// Diameter and calibrations are left out, so a probe is still recognised after those have changed.
bool SameIdentity(const MArvoProbe& a, const MArvoProbe& b) {
  return a.Name == b.Name && a.SerialNo == b.SerialNo && a.TypeInfo == b.TypeInfo;
}

MString TextOf(const CComBSTR& text) { return MString::FromBSTR(text); }

}  // namespace

BEGIN_MESSAGE_MAP(ProbeSettingsDlg, CXTPResizeDialog)
  ON_BN_CLICKED(kSetActive, &ProbeSettingsDlg::OnSetActive)
  ON_BN_CLICKED(kNew, &ProbeSettingsDlg::OnNew)
  ON_BN_CLICKED(kEdit, &ProbeSettingsDlg::OnEdit)
  ON_BN_CLICKED(kDelete, &ProbeSettingsDlg::OnDelete)
  ON_BN_CLICKED(kCalibrate, &ProbeSettingsDlg::OnCalibrate)
  ON_BN_CLICKED(kAutodetect, &ProbeSettingsDlg::OnAutodetect)
  ON_BN_CLICKED(kRefresh, &ProbeSettingsDlg::OnRefresh)
  ON_NOTIFY(NM_DBLCLK, kList, &ProbeSettingsDlg::OnDoubleClickList)
  ON_NOTIFY(NM_CUSTOMDRAW, kList, &ProbeSettingsDlg::OnCustomDrawList)
  ON_REGISTERED_MESSAGE(UM_NEW_PROBE, &ProbeSettingsDlg::OnNewProbeMessage)
  ON_REGISTERED_MESSAGE(UM_EDIT_PROBE, &ProbeSettingsDlg::OnEditProbeMessage)
  ON_REGISTERED_MESSAGE(UM_CALIBRATE_PROBE, &ProbeSettingsDlg::OnCalibrateProbeMessage)
  ON_REGISTERED_MESSAGE(UM_ACTIVATE_PROBE, &ProbeSettingsDlg::OnActivateProbeMessage)
END_MESSAGE_MAP()

ProbeSettingsDlg::ProbeSettingsDlg() : CXTPResizeDialog(IDD) {}

ProbeSettingsDlg::~ProbeSettingsDlg() {
  m_manager.Release();
  // Destroyed here, while the members that the window's handlers use still exist.
  if (m_hWnd) DestroyWindow();
}

BOOL ProbeSettingsDlg::Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

BOOL ProbeSettingsDlg::OnInitDialog() {
  CXTPResizeDialog::OnInitDialog();
  // The list must be attached before InitProbeListCtrl, which works through m_list.
  m_list.SubclassDlgItem(kList, this);
  InitProbeListCtrl();
  UpdateData(FALSE);
  EnableControls();
  // Takes the current placement as the proportions to keep, so it runs before the host first
  // resizes the dialog.
  LayOutProportionally();
  return TRUE;
}

void ProbeSettingsDlg::DoDataExchange(CDataExchange* dx) {
  // m_autodetect is derived from the database when the controls are filled, and it is 1 only if
  // the driver supports autodetection too. EnableControls reads it, so it must run after the
  // UpdateData(FALSE) that gets here.
  if (!dx->m_bSaveAndValidate) m_autodetect = m_autodetectSupported && m_database.Atodetect ? 1 : 0;
  DDX_Check(dx, kAutodetect, m_autodetect);
  // Without driver support the box says nothing about the stored setting, which is then left
  // alone.
  if (dx->m_bSaveAndValidate && m_autodetectSupported) m_database.Atodetect = m_autodetect != 0;
  for (int i = 0; i < kDetailCount; ++i) {
    CString text(static_cast<const TCHAR*>(m_details[i]));
    DDX_Text(dx, kFirstDetail + i, text);
    m_details[i] = MString(static_cast<const TCHAR*>(text));
  }
}

void ProbeSettingsDlg::LayOutProportionally() {
  RECT dialog{};
  GetWindowRect(&dialog);
  const double width = dialog.right - dialog.left, height = dialog.bottom - dialog.top;
  if (width <= 0 || height <= 0) return;
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const int id = ::GetDlgCtrlID(child);
    // Such ids are shared by controls that have none of their own, so they cannot name one control
    // to resize.
    if (id == 0 || id == 0xFFFF || id == -1) continue;
    RECT r{};
    ::GetWindowRect(child, &r);
    // Edges are stored as fractions of the dialog: a control from 100 to 300 in a dialog 800 wide
    // gets 0.125 and 0.375.
    SetResize(static_cast<UINT>(id), CXTPResizeRect{(r.left - dialog.left) / width, (r.top - dialog.top) / height,
                                                    (r.right - dialog.left) / width, (r.bottom - dialog.top) / height});
  }
}

// Refuses a second manager until the first is detached. Once the interface is obtained the result
// is S_OK, even if the database could not be read.
HRESULT ProbeSettingsDlg::AttachProbeManager(IUnknown* manager, BSTR* error) {
  if (error) *error = nullptr;
  if (!manager) return E_POINTER;
  if (m_manager) return E_FAIL;
  CComPtr<IArvoProbeManager> probes;
  const HRESULT hr = manager->QueryInterface(IID_IArvoProbeManager, reinterpret_cast<void**>(&probes.p));
  if (FAILED(hr)) return hr;
  m_manager = probes;
  // The first read is silent, so a host that attaches a driver with an unreadable database gets no
  // message box from it. Messages are on again for OnRefresh, which may have to ask about a
  // detected probe.
  m_showMessages = false;
  ReadProbeDB();
  m_showMessages = true;
  OnRefresh();
  return S_OK;
}

HRESULT ProbeSettingsDlg::DetachProbeManager(BSTR* error) {
  if (error) *error = nullptr;
  m_manager.Release();
  return S_OK;
}

// FindProbe takes the type first and the serial number second, the reverse of this function.
LONG ProbeSettingsDlg::FindProbeIndex(USHORT serial, USHORT type) const { return m_database.FindProbe(type, serial); }

// Translates an index of m_database into one of `database`, or -1 when the probe is gone. The same
// position is tried first; the search covers a list that has shifted, so that a probe at 2 is
// found at 1 after the one at 0 was deleted elsewhere.
LONG ProbeSettingsDlg::Locate(const MArvoProbeSettings& database, LONG index) const {
  const MArvoProbe* probe = m_database.GetProbe(index);
  if (!probe) return -1;
  const MArvoProbe* same = database.GetProbe(index);
  if (same && SameIdentity(*same, *probe)) return index;
  for (std::size_t i = 0; i < database.ProbeInfo.size(); ++i) {
    if (SameIdentity(database.ProbeInfo[i], *probe)) return static_cast<LONG>(i);
  }
  return -1;
}

// The caller must hold the database lock. `database` is assigned only after the text has been
// parsed, so a failure leaves it as it was.
bool ProbeSettingsDlg::ReadDriverDB(MArvoProbeSettings& database, MString& error) {
  VARIANT_BOOL supported = VARIANT_FALSE;
  // A driver that fails this call counts as one without autodetection.
  m_autodetectSupported = SUCCEEDED(m_manager->IsProbeAutodetectionSupported(&supported)) && supported != 0;
  // Stays 0 until the next UpdateData(FALSE) derives it from the database just read.
  m_autodetect = 0;
  CComBSTR text, driverError;
  if (FAILED(m_manager->GetProbeDB(&text, &driverError))) {
    error = TextOf(driverError);
    return false;
  }
  cXMLStorage<MArvoProbeSettings> read;
  if (!read.LoadFromXml(TextOf(text))) {
    error = ProbeSettingsText(kTextReadFailed);
    return false;
  }
  database = read;
  return true;
}

bool ProbeSettingsDlg::WriteDriverDB(const MArvoProbeSettings& database, MString& error) {
  cXMLStorage<MArvoProbeSettings> document;
  // Copies only the database part into the object that can write itself as XML.
  static_cast<MArvoProbeSettings&>(document) = database;
  MString text;
  if (!document.SaveToXml(text)) {
    error = ProbeSettingsText(kTextWriteFailed);
    return false;
  }
  CComBSTR written, driverError;
  // Attach takes over the string that AllocSysString made, so CComBSTR frees it without another
  // copy.
  written.Attach(text.AllocSysString());
  if (FAILED(m_manager->UpdateDB(written, &driverError))) {
    error = TextOf(driverError);
    return false;
  }
  return true;
}

bool ProbeSettingsDlg::ReadProbeDB() { return UpdateProbeDB(nullptr); }

// The common path of reading and changing. The first step that fails ends the chain and leaves its
// text in `error`; an empty `change` makes this a plain read. `change` works on the fresh copy,
// and its false result keeps that copy from being written.
bool ProbeSettingsDlg::UpdateProbeDB(const Change& change) {
  MString error;
  bool ok = false;
  {
    // The block ends the lock before ShowError opens a modal box, so the driver is not kept locked
    // while the box waits for the user.
    CProbeDBLock lock(m_manager);
    MArvoProbeSettings database;
    ok = lock.Open(error) && ReadDriverDB(database, error) &&
         (!change || (change(database, error) && WriteDriverDB(database, error)));
    // Reached only with a database that was read and, if changed, also written. After a failure
    // the dialog goes on showing the previous one.
    if (ok) static_cast<MArvoProbeSettings&>(m_database) = database;
  }
  if (!ok) ShowError(error);
  UpdateProbeInfoDisplay();
  EnableControls();
  return ok;
}

bool ProbeSettingsDlg::ActivateProbe(LONG index) {
  // An index that names no probe is a valid way to have none active: Locate gives -1 and that is
  // stored. Only a probe that was known here and has vanished from the driver's database is an
  // error.
  const bool known = m_database.GetProbe(index) != nullptr;
  return UpdateProbeDB([&](MArvoProbeSettings& database, MString& error) {
    database.ActiveProbe = Locate(database, index);
    if (known && database.ActiveProbe < 0) {
      error = ProbeSettingsText(kTextNoProbe);
      return false;
    }
    return true;
  });
}

bool ProbeSettingsDlg::DeleteProbe(LONG index) {
  return UpdateProbeDB([&](MArvoProbeSettings& database, MString& error) {
    const LONG at = Locate(database, index);
    if (at < 0) {
      error = ProbeSettingsText(kTextNoProbe);
      return false;
    }
    database.ProbeInfo.erase(database.ProbeInfo.begin() + at);
    // The active probe stays the same probe; without it, none is active until the user chooses.
    if (database.ActiveProbe == at) {
      database.ActiveProbe = -1;
    } else if (database.ActiveProbe > at) {
      // The erase moved the later probes down by one: with probe 3 active and probe 1 erased, the
      // active one is now at 2.
      --database.ActiveProbe;
    }
    return true;
  });
}

bool ProbeSettingsDlg::ReadProbeDefaults(MArvoProbe& probe, MString& error) {
  // Held for this one exchange only, so it is free again before NewProbe opens its dialog.
  CProbeDBLock lock(m_manager);
  if (!lock.Open(error)) return false;
  CComBSTR text;
  if (FAILED(m_manager->GetProbeDefaults(&text))) {
    error = ProbeSettingsText(kTextNoDefaults);
    return false;
  }
  cXMLStorage<MArvoProbe> defaults;
  // Defaults that cannot be parsed are no failure; the probe then keeps the values it came with.
  if (defaults.LoadFromXml(TextOf(text))) probe = defaults;
  return true;
}

bool ProbeSettingsDlg::NewProbe(USHORT type, USHORT serial, HWND) {
  if (!m_manager) {
    ShowMessage(kTextNoAccess, MB_ICONERROR);
    return false;
  }
  MArvoProbe probe;
  MString error;
  if (!ReadProbeDefaults(probe, error)) {
    ShowError(error);
    return false;
  }
  // A serial number identifies a given tip, so it fixes number and type, and the dialog shows both
  // unchangeable. With 0 the `type` argument is ignored: the type comes from the defaults and the
  // user may change it.
  if (serial != 0) {
    probe.SerialNo = serial;
    probe.TypeInfo = type;
  }
  std::vector<MString> names;
  std::vector<LONG> serials;
  for (const MArvoProbe& other : m_database.ProbeInfo) {
    names.push_back(other.Name);
    // Zero means no serial number, so it never counts as taken.
    if (other.SerialNo != 0) serials.push_back(static_cast<LONG>(other.SerialNo));
  }
  CProbeInfoEdit dialog(probe, std::move(names), std::move(serials), serial == 0, true);
  if (dialog.DoModal(::GetActiveWindow()) != IDOK) return false;
  // Adds to the database as it is now in the driver, not to the copy from which the taken names
  // came.
  return UpdateProbeDB([&](MArvoProbeSettings& database, MString&) {
    database.AddProbe(probe);
    return true;
  });
}

bool ProbeSettingsDlg::EditProbe(LONG index, HWND) {
  // Reads first so that the dialog starts from the driver's current values. This also reports a
  // missing manager, since the lock cannot be opened then.
  if (!ReadProbeDB()) return false;
  const MArvoProbe* original = m_database.GetProbe(index);
  if (!original) {
    ShowMessage(kTextNoProbe, 0);
    return false;
  }
  std::vector<MString> names;
  std::vector<LONG> serials;
  for (std::size_t i = 0; i < m_database.ProbeInfo.size(); ++i) {
    // The probe's own name and number are skipped, as Validate would otherwise reject them as
    // duplicates when they stay unchanged.
    if (static_cast<LONG>(i) == index) continue;
    names.push_back(m_database.ProbeInfo[i].Name);
    if (m_database.ProbeInfo[i].SerialNo != 0) serials.push_back(static_cast<LONG>(m_database.ProbeInfo[i].SerialNo));
  }
  // A copy, because `original` points into m_database, which another read may replace while the
  // modal dialog runs.
  MArvoProbe edited = *original;
  CProbeInfoEdit dialog(edited, std::move(names), std::move(serials), true, false);
  if (dialog.DoModal(::GetActiveWindow()) != IDOK) return false;
  return UpdateProbeDB([&](MArvoProbeSettings& database, MString& error) {
    // Locate compares with the old entry in m_database, so the probe is found even if the user has
    // just renamed it.
    MArvoProbe* probe = database.GetProbe(Locate(database, index));
    if (!probe) {
      error = ProbeSettingsText(kTextNoProbe);
      return false;
    }
    // Only the fields of the dialog are copied over, so the calibrations in the driver's database
    // stay as they are.
    probe->Name = edited.Name;
    probe->Diameter = edited.Diameter;
    probe->Debounce = edited.Debounce;
    probe->SerialNo = edited.SerialNo;
    probe->TypeInfo = edited.TypeInfo;
    return true;
  });
}

bool ProbeSettingsDlg::CalibrateProbe(LONG index, HWND parent) {
  if (!m_manager) {
    ShowMessage(kTextNoAccess, MB_ICONERROR);
    return false;
  }
  MString error;
  bool shown = false;
  const bool ok = RunCalibration(index, parent, error, shown);
  // `shown` means that the user has been told already or has cancelled, so no second box follows.
  if (!ok && !shown) ShowError(error);
  UpdateProbeInfoDisplay();
  EnableControls();
  return ok;
}

// The lock is held from the read to the write, because the copy read before the calibration is the
// one written afterwards; a change by someone else in between would be lost. Once the module
// exists, each way out calls Zeq_Terminate.
bool ProbeSettingsDlg::RunCalibration(LONG index, HWND parent, MString& error, bool& shown) {
  CProbeDBLock lock(m_manager);
  MArvoProbeSettings database;
  if (!lock.Open(error) || !ReadDriverDB(database, error)) return false;
  CLSID clsid{};
  CComPtr<IQuorinZeq> zeq;
  if (FAILED(CLSIDFromProgID(kCoQuorinZeqProgId, &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IQuorinZeq, reinterpret_cast<void**>(&zeq.p))) || !zeq) {
    error = ProbeSettingsText(kTextNoCalibrationModule);
    return false;
  }
  const LONG at = Locate(database, index);
  if (at < 0) {
    zeq->Zeq_Terminate();
    error = ProbeSettingsText(kTextNoProbe);
    return false;
  }
  CComBSTR driverError;
  if (FAILED(m_manager->PrepareProbeForCalibration(at, zeq, &driverError))) {
    zeq->Zeq_Terminate();
    error = TextOf(driverError);
    return false;
  }
  zeq->Zeq_DoCalibration(static_cast<LONG>(reinterpret_cast<ULONG_PTR>(parent ? parent : m_hWnd)));
  CComBSTR restoreError;
  // Comes before any look at the outcome, so that a cancelled or failed calibration also takes the
  // driver out of the state that PrepareProbeForCalibration set up.
  if (FAILED(m_manager->RestoreProbeFromCalibration(&restoreError))) {
    zeq->Zeq_Terminate();
    error = TextOf(restoreError);
    return false;
  }
  ZeqResults results{};
  // The results must be fetched before Zeq_Terminate ends the module.
  zeq->Zeq_GetResults(&results);
  zeq->Zeq_Terminate();
  if (results.LastError != Zeq_OK) {
    // Gives the lock back before a message box can wait for the user. The destructor's Close then
    // finds nothing to do.
    lock.Close();
    shown = true;
    if (results.LastError == Zeq_USER_CANCEL) return false;
    // Only these four codes have a text of their own, at kTextZeqErrorBase plus the code; others
    // get the general one.
    const bool known = results.LastError == Zeq_MODULE_NOT_INITIALIZED || results.LastError == Zeq_WIZARD_ALREADY_RUNNING ||
                       results.LastError == Zeq_NOT_ENOUGH_DATA || results.LastError == Zeq_NO_SOLUTION;
    ShowMessage(known ? kTextZeqErrorBase + static_cast<UINT>(results.LastError) : kTextCalibrationFailed,
                MB_ICONWARNING);
    return false;
  }
  MArvoProbeCalibrationInfo record;
  record.OffsetX = results.OffsetX;
  record.OffsetY = results.OffsetY;
  record.OffsetZ = results.OffsetZ;
  record.CalDate = static_cast<DWORD>(results.Date);
  record.CalStdDev = results.ErrorStdDev;
  record.CalCondNum = results.ConditionNumber;
  // A method outside this range is stored as -1, which displays as unknown.
  record.CalMethod = results.Method >= Zeq_CONE_STATIC_CAPTURE && results.Method <= Zeq_PLANE ? results.Method : -1;
  // `at` is still valid, since `database` has not changed since Locate found the probe in it.
  database.GetProbe(at)->Calibrations.AddCalibration(record, true, true);
  if (!WriteDriverDB(database, error)) return false;
  static_cast<MArvoProbeSettings&>(m_database) = database;
  return true;
}

void ProbeSettingsDlg::InitProbeListCtrl() {
  // Removes the first column until the list reports that none is left.
  while (m_list.SendMessage(LVM_DELETECOLUMN, 0)) {
  }
  m_list.DeleteAllItems();
  RECT client{};
  m_list.GetClientRect(&client);
  int column = 0;
  for (const Column& c : kColumns) {
    // A share is in 1024ths of the client width: 254 in a list 600 wide gives 148 pixels.
    m_list.InsertColumn(column++, ProbeSettingsText(c.title), c.format, client.right * c.share / 1024);
  }
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
}

void ProbeSettingsDlg::UpdateProbeInfoDisplay() {
  if (!m_list.m_hWnd) return;
  m_list.DeleteAllItems();
  const std::vector<ProbeRowTexts> rows = ProbeRows(m_database);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Rows go in at the index of their probe, and SelectedRow's result is used as that index;
    // sorting the list would break this.
    const int item = m_list.InsertItem(static_cast<int>(i), rows[i][0]);
    if (item < 0) break;
    for (std::size_t c = 1; c < rows[i].size(); ++c) m_list.SetItemText(item, static_cast<int>(c), rows[i][c]);
  }
  const ProbeDetailTexts details = ActiveProbeDetails(m_database);
  std::copy(details.begin(), details.end(), m_details);
  UpdateData(FALSE);
  // The active row gets its colours while painting, so the list is redrawn even if only the active
  // probe has changed.
  m_list.Invalidate();
}

void ProbeSettingsDlg::EnableControls() {
  if (!m_hWnd) return;
  const bool attached = m_manager != nullptr;
  const bool probes = !m_database.ProbeInfo.empty() && attached;
  const auto enable = [this](int id, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on); };
  for (int id : {kEdit, kDelete, kCalibrate}) enable(id, probes);
  // With autodetection on, the detected tip decides which probe is active, so the manual choice is
  // disabled and Refresh is enabled instead.
  enable(kSetActive, probes && m_autodetect == 0);
  for (int id : {kNew, kList, kDetailsGroup}) enable(id, attached);
  for (int i = 0; i < kDetailCount; ++i) {
    enable(kFirstLabel + i, attached);
    enable(kFirstDetail + i, attached);
  }
  enable(kAutodetect, attached && m_autodetectSupported);
  enable(kRefresh, attached && m_autodetect == 1);
}

LONG ProbeSettingsDlg::SelectedRow() const { return m_list.m_hWnd ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1; }

// Editing and calibrating fall back on the active probe when no row is selected. If there is none
// either, the message is shown here and callers need only test for a negative row.
LONG ProbeSettingsDlg::SelectedOrActiveRow() {
  LONG row = SelectedRow();
  if (row < 0 && m_database.GetActiveProbe()) row = m_database.ActiveProbe;
  if (row < 0) ShowMessage(kTextNoProbeSelected, 0);
  return row;
}

void ProbeSettingsDlg::OnSetActive() {
  const LONG row = SelectedRow();
  if (row < 0) {
    ShowMessage(kTextNoProbeSelected, 0);
    return;
  }
  ActivateProbe(row);
}

void ProbeSettingsDlg::OnNew() { NewProbe(static_cast<USHORT>(kProbeHard), 0, m_hWnd); }

void ProbeSettingsDlg::OnEdit() {
  const LONG row = SelectedOrActiveRow();
  if (row >= 0) EditProbe(row, m_hWnd);
}

void ProbeSettingsDlg::OnDelete() {
  // Deleting needs an explicit selection and does not fall back on the active probe.
  const LONG row = SelectedRow();
  if (row < 0) {
    ShowMessage(kTextNoProbeSelected, 0);
    return;
  }
  // The second button, Cancel, is the default, so pressing Enter deletes nothing.
  if (AfxMessageBox(ProbeSettingsText(kTextDeleteQuestion), MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK) {
    return;
  }
  DeleteProbe(row);
}

void ProbeSettingsDlg::OnCalibrate() {
  const LONG row = SelectedOrActiveRow();
  if (row >= 0) CalibrateProbe(row, m_hWnd);
}

void ProbeSettingsDlg::OnAutodetect() {
  // Read before the update, which refills the box from the database. If the update fails, the box
  // returns to the stored setting.
  const bool on = IsDlgButtonChecked(kAutodetect) == BST_CHECKED;
  UpdateProbeDB([on](MArvoProbeSettings& database, MString&) {
    database.Atodetect = on;
    return true;
  });
  if (on) OnRefresh();
}

void ProbeSettingsDlg::OnRefresh() {
  if (!m_manager) {
    ShowMessage(kTextNoAccess, MB_ICONERROR);
    return;
  }
  USHORT serial = 0, type = 0;
  {
    // This lock must end with the block, since NewProbe and UpdateProbeDB below each take their
    // own.
    CProbeDBLock lock(m_manager);
    MString error;
    if (!lock.Open(error)) {
      ShowError(error);
      return;
    }
    // Tested after the lock, so a database that cannot be locked is reported even with
    // autodetection off.
    if (m_autodetect == 0) return;
    CComBSTR ignored;
    if (FAILED(m_manager->GetAutodetectedProbe(&serial, &type, &ignored))) return;
  }
  // Zero for both means that no tip is attached, so no probe stays active.
  if (serial == 0 && type == 0) {
    ShowMessage(kTextNoTipDetected, MB_ICONERROR);
    UpdateProbeDB([](MArvoProbeSettings& database, MString&) {
      database.ActiveProbe = -1;
      return true;
    });
    return;
  }
  // A tip not in the database is offered as a new probe. The lookup below runs on the fresh
  // database whatever the user did; after a cancel it finds nothing, and no probe is active.
  if (FindProbeIndex(serial, type) < 0) NewProbe(type, serial, m_hWnd);
  UpdateProbeDB([serial, type](MArvoProbeSettings& database, MString&) {
    database.ActiveProbe = database.FindProbe(type, serial);
    return true;
  });
}

void ProbeSettingsDlg::OnDoubleClickList(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(header);
  // A double click beside the rows comes with item -1.
  if (m_autodetect == 0 && activate->iItem >= 0) ActivateProbe(activate->iItem);
}

// Painting is answered in stages: the list is asked to report each row, and the active row to
// report each of its cells, so that the colours are set for every column. Other rows keep the
// default drawing.
void ProbeSettingsDlg::OnCustomDrawList(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
  *result = CDRF_DODEFAULT;
  const bool active = static_cast<LONG>(draw->nmcd.dwItemSpec) == m_database.ActiveProbe;
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      *result = CDRF_NOTIFYITEMDRAW;
      break;
    case CDDS_ITEMPREPAINT:
    case CDDS_SUBITEM | CDDS_ITEMPREPAINT:
      if (!active) break;
      draw->clrText = kActiveText;
      draw->clrTextBk = kActiveBack;
      *result = draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT ? CDRF_NOTIFYSUBITEMDRAW : CDRF_NEWFONT;
      break;
    default:
      break;
  }
}

// The messages come from the control on this window's own thread; a send from another thread
// is refused.
LRESULT ProbeSettingsDlg::OnNewProbeMessage(WPARAM wParam, LPARAM) {
  if (::InSendMessage()) return 0;
  // The high word is the type and the low word the serial number: 0x00020005 creates a probe of
  // type 2 with serial number 5.
  return NewProbe(HIWORD(wParam), LOWORD(wParam), m_hWnd) ? 1 : 0;
}

LRESULT ProbeSettingsDlg::OnEditProbeMessage(WPARAM wParam, LPARAM) {
  if (::InSendMessage()) return 0;
  const LONG index = FindProbeIndex(LOWORD(wParam), HIWORD(wParam));
  return index >= 0 && EditProbe(index, m_hWnd) ? 1 : 0;
}

LRESULT ProbeSettingsDlg::OnCalibrateProbeMessage(WPARAM wParam, LPARAM) {
  if (::InSendMessage()) return 0;
  const LONG index = FindProbeIndex(LOWORD(wParam), HIWORD(wParam));
  return index >= 0 && CalibrateProbe(index, m_hWnd) ? 1 : 0;
}

LRESULT ProbeSettingsDlg::OnActivateProbeMessage(WPARAM wParam, LPARAM) {
  if (::InSendMessage()) return 0;
  const LONG index = FindProbeIndex(LOWORD(wParam), HIWORD(wParam));
  return index >= 0 && ActivateProbe(index) ? 1 : 0;
}

void ProbeSettingsDlg::ShowError(const MString& text) {
  // A driver may fail without giving a text; the general error text then replaces the empty one.
  Box(text.IsEmpty() ? ProbeSettingsText(kTextUnknownError) : text, MB_ICONERROR);
}

void ProbeSettingsDlg::ShowMessage(UINT textId, UINT icon) { Box(ProbeSettingsText(textId), icon); }

int ProbeSettingsDlg::Box(const MString& text, UINT type) {
  // While messages are off the result is 0, which matches no button, so nothing counts as
  // confirmed.
  if (!m_showMessages) return 0;
  return MessageBox(text, ProbeSettingsText(kTextCaption), type);
}
