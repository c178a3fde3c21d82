// Logins of the server: HTTP Basic credentials checked by the program's callback, the 401
// answer, and the delay that slows an address guessing passwords without holding anyone else.
#include "XmlRpcServer.h"

#include "XmlRpcHttpRequest.h"
#include "XmlRpcUtil.h"

#include <exception>

namespace XmlRpc {

namespace {
// Addresses remembered before the ones with nothing recent are forgotten.
const std::size_t kRememberedAddresses = 1024;
}  // namespace

void XmlRpcServer::setAuthenticator(Authenticator check, const std::string& realm) {
  _authenticator = std::move(check);
  // The realm goes out inside a quoted string of a header field.
  _realm.clear();
  for (char c : realm)
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) _realm += c;
}

bool XmlRpcServer::checkLogin(const std::string& header, XmlRpcCallContext& call) {
  std::string authorization, user, password;
  if (!http_request::field(header, "authorization", authorization) ||
      !http_request::basicCredentials(authorization, user, password))
    return false;
  bool accepted = false;
  try {
    accepted = _authenticator(user, password, call);
  } catch (const std::exception& e) {
    XmlRpcUtil::error("XmlRpcServer: the authenticator failed (%s).", e.what());
  } catch (...) {
    XmlRpcUtil::error("XmlRpcServer: the authenticator failed (unexpected exception).");
  }
  if (!accepted) {
    call.role.clear();
    return false;
  }
  call.user = user;
  return true;
}

std::string XmlRpcServer::loginRefused(const std::string& header, const std::string& method,
                                       const std::string& peer, double* holdUntil) {
  const double t = now();
  if (_loginFailures.size() >= kRememberedAddresses) {
    for (auto it = _loginFailures.begin(); it != _loginFailures.end();) {
      const LoginFailures& f = it->second;
      bool stale =
          (f.times.empty() || t - f.times.back() > LoginFailureWindow) && f.nextRelease <= t;
      it = stale ? _loginFailures.erase(it) : std::next(it);
    }
  }
  LoginFailures& f = _loginFailures[peer];
  while (!f.times.empty() && t - f.times.front() > LoginFailureWindow) f.times.pop_front();
  *holdUntil = 0.0;
  if (f.times.size() >= std::size_t(LoginFailuresBeforeDelay)) {
    // One refusal a delay after the other, however many connections the address opens.
    f.nextRelease = (f.nextRelease > t ? f.nextRelease : t) + LoginDelay;
    *holdUntil = f.nextRelease;
    f.times.pop_front();
  }
  f.times.push_back(t);
  XmlRpcUtil::log(2, "XmlRpcServer: login refused to %s.", peer.c_str());

  // A page's script that asks itself (X-Requested-With) shows its own login form: the browser
  // would put up its own box over it on seeing the challenge.
  std::string ignored;
  std::string fields;
  if (!http_request::field(header, "x-requested-with", ignored))
    fields = "WWW-Authenticate: Basic realm=\"" + _realm + "\"\r\n";
  return httpAnswer("401 Unauthorized", fields, "text/plain",
                    "A login is needed: this server did not accept the credentials sent.\n",
                    method != "HEAD");
}

}  // namespace XmlRpc
