// SPDX-License-Identifier: MIT
// The DLL's version resource, read as Windows Explorer reads it: the fixed
// file and product versions and the strings must be the header's version.
#include <windows.h>

#include <QorXmlObj.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Creates an element so that the DLL is in use, asks for the path of the loaded module and reads
// that file's version block into one buffer. The fixed information and the strings are then looked
// up inside the buffer, which must outlive the pointers into it. The first mismatch ends the
// program through Fail with exit code 1.
int Fail(const char* what) {
    std::fprintf(stderr, "version resource: %s\n", what);
    return 1;
}

// Returns a copy, so the result does not depend on the buffer. A missing or empty value gives an
// empty string, which the comparisons in main then report as a mismatch.
std::wstring StringValue(const std::vector<unsigned char>& info, const wchar_t* name) {
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return {};
    return std::wstring(static_cast<const wchar_t*>(value));
}

}  // namespace

int main() {
    // Loaded through the import library: the DLL this program runs with.
    IQorXMLObject* element = CreateQorXmlObjInstance();
    if (element == nullptr) return Fail("no element");
    element->Release();
    wchar_t path[MAX_PATH];
    if (GetModuleFileNameW(GetModuleHandleW(L"QorXmlObj.dll"), path, MAX_PATH) == 0)
        return Fail("QorXmlObj.dll is not loaded");

    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return Fail("no version resource");
    std::vector<unsigned char> info(size);
    if (!GetFileVersionInfoW(path, 0, size, info.data())) return Fail("unreadable");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD)
        return Fail("no fixed file information");
    // Two 16-bit parts share each half: version 1.2.3 gives high 0x00010002 and low 0x00030000.
    // The fourth part, in the low word, must therefore be zero.
    const DWORD high = (QORXMLOBJ_VERSION_MAJOR << 16) | QORXMLOBJ_VERSION_MINOR;
    const DWORD low = static_cast<DWORD>(QORXMLOBJ_VERSION_PATCH) << 16;
    if (fixed->dwFileVersionMS != high || fixed->dwFileVersionLS != low)
        return Fail("file version is not the header's");
    if (fixed->dwProductVersionMS != high || fixed->dwProductVersionLS != low)
        return Fail("product version is not the header's");
    if (fixed->dwFileType != VFT_DLL) return Fail("not marked as a DLL");

    const std::wstring version = std::to_wstring(QORXMLOBJ_VERSION_MAJOR) + L"." +
                                 std::to_wstring(QORXMLOBJ_VERSION_MINOR) + L"." +
                                 std::to_wstring(QORXMLOBJ_VERSION_PATCH);
    if (StringValue(info, L"FileVersion") != version) return Fail("FileVersion string");
    if (StringValue(info, L"ProductVersion") != version) return Fail("ProductVersion string");
    if (StringValue(info, L"ProductName") != L"QorXmlObj") return Fail("ProductName");
    // The description may say more, so it only has to contain the name.
    if (StringValue(info, L"FileDescription").find(L"QorXmlObj") == std::wstring::npos)
        return Fail("FileDescription");
    return 0;
}
