// WinHTTP, loaded at first use from the system folder only: a winhttp.dll placed beside the
// program (a downloaded folder, say) is never loaded. Only *_win32.cpp files include this.
#pragma once

// clang-format off
#include "platform/windows_support.h"  // first: winhttp.h needs the Windows types
#include <winhttp.h>
// clang-format on

#include <memory>

#include "core/error.h"
#include "net/http_backend.h"

namespace tunevane::net::http {

struct WinHttpApi {
  HMODULE module = nullptr;  // for the texts of WinHTTP's own error codes
  decltype(&::WinHttpOpen) Open = nullptr;
  decltype(&::WinHttpCloseHandle) CloseHandle = nullptr;
  decltype(&::WinHttpSetTimeouts) SetTimeouts = nullptr;
  decltype(&::WinHttpSetOption) SetOption = nullptr;
  decltype(&::WinHttpConnect) Connect = nullptr;
  decltype(&::WinHttpOpenRequest) OpenRequest = nullptr;
  decltype(&::WinHttpAddRequestHeaders) AddRequestHeaders = nullptr;
  decltype(&::WinHttpSendRequest) SendRequest = nullptr;
  decltype(&::WinHttpReceiveResponse) ReceiveResponse = nullptr;
  decltype(&::WinHttpQueryHeaders) QueryHeaders = nullptr;
  decltype(&::WinHttpQueryDataAvailable) QueryDataAvailable = nullptr;
  decltype(&::WinHttpReadData) ReadData = nullptr;
  decltype(&::WinHttpQueryAuthSchemes) QueryAuthSchemes = nullptr;
  decltype(&::WinHttpSetCredentials) SetCredentials = nullptr;
};

// The functions, loaded once for the whole process; an error when the system's winhttp.dll
// cannot be loaded or lacks one of them.
Result<const WinHttpApi*> winHttp();

// The backend on `api` instead of the system's table, which must outlive it. For tests:
// a table that wraps the real functions shows which calls the backend makes.
std::unique_ptr<Backend> makeWinHttpBackend(const HttpOptions& options, const WinHttpApi& api);

}  // namespace tunevane::net::http
