/*
 * Backs a combo box that shows and edits one serial-port setting. TComSelect keeps the text
 * entries for the chosen property, the selected index, and FPending, which holds values parsed
 * from the picked text. TComComboBox mirrors TComSelect into a QComboBox through OnChange, and
 * passes the user's choices to Pick. A pick reaches the port at once only when FAutoApply is set;
 * otherwise it waits in FPending until ApplyToPort is called. Attaching a port selects the entry
 * matching the port's current value, and the port's destroyed signal drops the pointer.
 */
#include "serial/CPort.h"
#include "serial/CPortCtl.h"
#include "serial/CPortDiscovery.h"
#include "serial/CPortText.h"
#include "serial/EComPort.h"

#include <algorithm>

namespace {

char Upper(char c) {
    // Only a to z are shifted, so bytes outside ASCII compare exactly.
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Only ASCII letters change case, as in the settings' text forms.
bool SameText(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Upper(x) == Upper(y); });
}

// Text order without regard to case, so ttyS10 comes before ttyS2. Names that differ only
// in case keep a fixed order.
bool CaseFreeLess(const std::string &a, const std::string &b) {
    // Bytes are compared as unsigned, so bytes above 127 sort after every ASCII character.
    const auto less = [](char x, char y) {
        return static_cast<unsigned char>(Upper(x)) < static_cast<unsigned char>(Upper(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), less))
        return false;
    // Neither name is less only when they differ just in case; plain comparison then orders them,
    // e.g. "COM1" before "com1" since 'C' is below 'c'.
    return a < b;
}

// The ports discovery offers the dialog, under the names Port accepts.
std::vector<std::string> PresentPortNames() {
    std::vector<std::string> names = SetupPortNames();
    std::sort(names.begin(), names.end(), CaseFreeLess);
    return names;
}

// Every int from first to last inclusive is cast back to E and turned into text, so entries follow
// the enum's order.
template <typename E> std::vector<std::string> Texts(E first, E last, std::string (*text)(E)) {
    std::vector<std::string> texts;
    for (int value = first; value <= last; ++value)
        texts.push_back(text(static_cast<E>(value)));
    return texts;
}

std::vector<std::string> EntriesOf(TComProperty property) {
    switch (property) {
    case cpNone:
        return {};
    case cpPort:
        return PresentPortNames();
    case cpBaudRate:
        return Texts(brCustom, br256000, BaudRateToStr);
    case cpDataBits:
        return Texts(dbFive, dbEight, DataBitsToStr);
    case cpStopBits:
        return Texts(sbOneStopBit, sbTwoStopBits, StopBitsToStr);
    case cpParity:
        return Texts(prNone, prSpace, ParityToStr);
    case cpFlowControl:
        return Texts(fcHardware, fcCustom, FlowControlToStr);
    }
    // Reached only for a value outside the listed cases.
    return {};
}

std::string ValueText(const TCustomComPort &port, TComProperty property) {
    switch (property) {
    case cpNone:
        break;
    case cpPort:
        return port.Port();
    case cpBaudRate:
        return BaudRateToStr(port.BaudRate());
    case cpDataBits:
        return DataBitsToStr(port.DataBits());
    case cpStopBits:
        return StopBitsToStr(port.StopBits());
    case cpParity:
        return ParityToStr(port.Parity().Bits());
    case cpFlowControl:
        return FlowControlToStr(port.FlowControl().FlowControl());
    }
    return {};
}

} // namespace

TComSelect::~TComSelect() {
    QObject::disconnect(FPortWatch);
}

void TComSelect::SetComProperty(TComProperty value) {
    // The entries are built before any member changes, so an exception here leaves the old
    // property and list in place.
    std::vector<std::string> entries = EntriesOf(value);
    FComProperty = value;
    FEntries = std::move(entries);
    // An empty list keeps -1; with a port the matching entry is chosen (or -1), without one the
    // first entry.
    FItemIndex = -1;
    if (!FEntries.empty()) {
        if (FComPort)
            LoadFromPort();
        else
            FItemIndex = 0;
    }
    Changed();
}

// Rebinding the same port is skipped, which keeps the watch from being connected twice.
void TComSelect::SetComPort(TCustomComPort *value) {
    if (value == FComPort)
        return;
    QObject::disconnect(FPortWatch);
    FComPort = value;
    // A null port leaves the entries and the current index as they are.
    if (!value)
        return;
    // The lambda has no context object, so the stored connection must be cut in the destructor and
    // on rebinding.
    FPortWatch = QObject::connect(value, &QObject::destroyed, [this] { PortDestroyed(); });
    LoadFromPort();
}

void TComSelect::LoadFromPort() {
    if (!FComPort || FComProperty == cpNone)
        return;
    // Matching ignores ASCII case, so a port named "com3" selects the entry "COM3".
    const std::string text = ValueText(*FComPort, FComProperty);
    const auto found =
        std::find_if(FEntries.begin(), FEntries.end(),
                     [&](const std::string &entry) { return SameText(entry, text); });
    if (found == FEntries.end()) {
        // No match shows no selection and leaves FPending unchanged.
        Select(-1);
        return;
    }
    Select(int(found - FEntries.begin()));
    // Storing the port's own value means a later ApplyToPort writes back that value, not an older
    // pick.
    TakePending(*found);
}

// Only the pending field of the current property is written; exceptions from the port's setters
// reach the caller.
void TComSelect::ApplyToPort() {
    if (!FComPort)
        return;
    TCustomComPort &port = *FComPort;
    switch (FComProperty) {
    case cpNone:
        break;
    case cpPort:
        // Nothing picked from a list that lacks the port's name: the name stays.
        if (!FPending.Port.empty())
            port.SetPort(FPending.Port);
        break;
    case cpBaudRate:
        port.SetBaudRate(FPending.BaudRate);
        break;
    case cpDataBits:
        port.SetDataBits(FPending.DataBits);
        break;
    case cpStopBits:
        port.SetStopBits(FPending.StopBits);
        break;
    case cpParity:
        port.Parity().SetBits(FPending.Parity);
        break;
    case cpFlowControl:
        port.FlowControl().SetFlowControl(FPending.FlowControl);
        break;
    }
}

void TComSelect::Pick(int index) {
    if (index < 0 || index >= int(FEntries.size()))
        return;
    Select(index);
    TakePending(FEntries[size_t(index)]);
    // Without auto-apply the value stays in FPending until ApplyToPort runs.
    if (FAutoApply)
        ApplyToPort();
}

void TComSelect::Select(int index) {
    FItemIndex = index;
    Changed();
}

void TComSelect::TakePending(const std::string &text) {
    switch (FComProperty) {
    case cpNone:
        break;
    case cpPort:
        FPending.Port = text;
        break;
    case cpBaudRate:
        FPending.BaudRate = StrToBaudRate(text);
        break;
    case cpDataBits:
        FPending.DataBits = StrToDataBits(text);
        break;
    case cpStopBits:
        FPending.StopBits = StrToStopBits(text);
        break;
    case cpParity:
        FPending.Parity = StrToParity(text);
        break;
    case cpFlowControl:
        FPending.FlowControl = StrToFlowControl(text);
        break;
    }
}

void TComSelect::PortDestroyed() {
    FComPort = nullptr;
    // FPending keeps the last value after the port is gone.
    if (!FEntries.empty())
        Select(0);
}

void TComSelect::Changed() {
    if (OnChange)
        OnChange();
}

TComComboBox::TComComboBox(QWidget *parent) : QComboBox(parent) {
    setEditable(false);
    // Every Select and SetComProperty thereby refreshes the combo box.
    FSelect.OnChange = [this] { ShowSelect(); };
    // Qt emits activated only for the user's choices, not for setCurrentIndex, so ShowSelect does
    // not feed back into Pick.
    connect(this, &QComboBox::activated, this, &TComComboBox::Picked);
}

void TComComboBox::ShowSelect() {
    const std::vector<std::string> &entries = FSelect.Entries();
    // The items are rebuilt only when their texts differ; a change of index alone keeps them.
    bool same = count() == int(entries.size());
    for (int i = 0; same && i < count(); ++i)
        same = itemText(i) == QString::fromLatin1(entries[size_t(i)]);
    if (!same) {
        clear();
        for (const std::string &entry : entries)
            addItem(QString::fromLatin1(entry));
    }
    // An index of -1 shows no selection.
    setCurrentIndex(FSelect.ItemIndex());
}

void TComComboBox::Picked(int index) {
    // Called by Qt: a failing apply goes to the port errors' display.
    try {
        FSelect.Pick(index);
    } catch (const std::exception &error) {
        ShowComError(error);
    }
}
