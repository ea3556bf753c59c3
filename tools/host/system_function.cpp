#include "system_function.h"

namespace host {

UINT monitorDpi(HMONITOR monitor)
{
    typedef HRESULT(WINAPI * DpiForMonitor)(HMONITOR, int, UINT *, UINT *);
    static const DpiForMonitor dpiForMonitor =
        systemFunction<DpiForMonitor>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (!monitor || !dpiForMonitor || dpiForMonitor(monitor, 0, &x, &y) != S_OK)
        return 0;
    return x;
}

} // namespace host
