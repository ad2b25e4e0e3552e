#include "net/http_winhttp.h"

#include <mutex>
#include <optional>

namespace tunevane::net::http {

namespace {

template <typename Function>
bool load(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

Result<WinHttpApi> loadApi() {
  // The system folder only: the program's own folder and the working folder are not searched.
  HMODULE module = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return fail(platform::win32::lastError("loading winhttp.dll"));
  WinHttpApi api;
  api.module = module;
  const bool complete = load(module, "WinHttpOpen", api.Open) &&
                        load(module, "WinHttpCloseHandle", api.CloseHandle) &&
                        load(module, "WinHttpSetTimeouts", api.SetTimeouts) &&
                        load(module, "WinHttpSetOption", api.SetOption) &&
                        load(module, "WinHttpConnect", api.Connect) &&
                        load(module, "WinHttpOpenRequest", api.OpenRequest) &&
                        load(module, "WinHttpAddRequestHeaders", api.AddRequestHeaders) &&
                        load(module, "WinHttpSendRequest", api.SendRequest) &&
                        load(module, "WinHttpReceiveResponse", api.ReceiveResponse) &&
                        load(module, "WinHttpQueryHeaders", api.QueryHeaders) &&
                        load(module, "WinHttpQueryDataAvailable", api.QueryDataAvailable) &&
                        load(module, "WinHttpReadData", api.ReadData) &&
                        load(module, "WinHttpQueryAuthSchemes", api.QueryAuthSchemes) &&
                        load(module, "WinHttpSetCredentials", api.SetCredentials);
  if (!complete) {
    Error error = platform::win32::lastError("winhttp.dll");
    FreeLibrary(module);
    return fail(std::move(error));
  }
  // Stays loaded for the life of the process.
  return api;
}

}  // namespace

Result<const WinHttpApi*> winHttp() {
  static std::once_flag once;
  static std::optional<Result<WinHttpApi>> loaded;
  std::call_once(once, [] { loaded.emplace(loadApi()); });
  if (!*loaded) return fail(loaded->error());
  return &**loaded;
}

}  // namespace tunevane::net::http
