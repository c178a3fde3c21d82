// TLS of a client connection with Windows' own Schannel (SSPI): the handshake and the records run
// over the non-blocking socket in the caller's dispatcher loop; the server's certificate is
// checked by the library itself (XmlRpcTlsSchannelCheck).
#include "XmlRpcTls.h"

#include "XmlRpcSocket.h"
#include "XmlRpcUtil.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
// SCH_CREDENTIALS, the only way to TLS 1.3 on Windows, is declared under this name.
#ifndef SCHANNEL_USE_BLACKLISTS
#define SCHANNEL_USE_BLACKLISTS
#endif

#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>
// schannel.h uses their types without including them.
#include <subauth.h>
#include <wincrypt.h>
// Schannel and SSPI, on the types above.
#include <schannel.h>
#include <security.h>

#include "XmlRpcTlsSchannelCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace XmlRpc {

namespace {

const DWORD kContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                              ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                              ISC_REQ_EXTENDED_ERROR | ISC_REQ_MANUAL_CRED_VALIDATION;

// Encrypted bytes asked from the socket at a time: a few records.
const std::size_t kReceiveChunk = 64 * 1024;

std::wstring widen(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(std::size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), &w[0], n);
  return w;
}

bool isAddress(const std::string& host) {
  unsigned char buf[16];
  return InetPtonA(AF_INET, host.c_str(), buf) == 1 || InetPtonA(AF_INET6, host.c_str(), buf) == 1;
}

// "TLS WHAT: the system's text (0xCODE)".
std::string statusText(const char* what, SECURITY_STATUS status) {
  char text[256] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           DWORD(status), 0, text, sizeof text, nullptr);
  while (n > 0 &&
         (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
    text[--n] = '\0';
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
  std::string out = std::string("TLS ") + what;
  if (n > 0) out += std::string(": ") + text;
  return out + " (" + code + ")";
}

// Windows before 10 (1809) knows only the older credential structure, which cannot reach TLS 1.3
// on later Windows: the newer one is tried first.
SECURITY_STATUS acquireCredentials(CredHandle* cred) {
  const DWORD flags =
      SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
  TimeStamp expiry;
  TLS_PARAMETERS params;
  std::memset(&params, 0, sizeof params);
  // Everything older than TLS 1.2 is refused, as OpenSSL does by default.
  params.grbitDisabledProtocols =
      SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
  SCH_CREDENTIALS modern;
  std::memset(&modern, 0, sizeof modern);
  modern.dwVersion = SCH_CREDENTIALS_VERSION;
  modern.dwFlags = flags;
  modern.cTlsParameters = 1;
  modern.pTlsParameters = &params;
  wchar_t package[] = UNISP_NAME_W;
  SECURITY_STATUS status = AcquireCredentialsHandleW(
      nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &modern, nullptr, nullptr, cred, &expiry);
  if (status == SEC_E_OK) return status;
  SCHANNEL_CRED older;
  std::memset(&older, 0, sizeof older);
  older.dwVersion = SCHANNEL_CRED_VERSION;
  older.dwFlags = flags;
  older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
  status = AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &older,
                                     nullptr, nullptr, cred, &expiry);
  if (status == SEC_E_OK) return status;
  // A system without TLS 1.3 may refuse to be asked for it.
  older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
  return AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &older, nullptr,
                                   nullptr, cred, &expiry);
}

}  // namespace

struct XmlRpcTls::Impl {
  int fd = -1;
  std::string host;
  std::wstring targetName;  // empty for an address, which goes out as no server name
  bool insecure = false;
  bool ownTrust = false;  // the CA file or folder replaces the system's store
  SchannelCaStore ca;

  CredHandle cred;
  bool haveCred = false;
  CtxtHandle ctx;
  bool haveCtx = false;
  bool established = false;
  bool incomplete = false;     // what is in `incoming` is less than a whole message
  bool closeNotified = false;  // the server sent its close-notify
  bool closeSent = false;
  bool stepNow = false;  // the context takes what `incoming` holds, even nothing
  SecPkgContext_StreamSizes sizes;

  std::string incoming;  // encrypted bytes received and not yet used
  std::string outgoing;  // encrypted bytes to send, from `sent` on
  std::size_t sent = 0;
  int pendingPlain = 0;  // clear-text bytes of the caller inside `outgoing`
  std::string plain;     // decrypted bytes not yet handed out

  bool wantRead = false;
  bool wantWrite = false;
  std::string failure;  // why the session failed, for errorText()
  std::string refused;  // why the certificate was refused

  ~Impl() {
    if (haveCtx) DeleteSecurityContext(&ctx);
    if (haveCred) FreeCredentialsHandle(&cred);
  }

  bool fail(const std::string& why) {
    if (failure.empty()) failure = why;
    return false;
  }

  // Sends what is waiting in `outgoing`. False on a socket error; `wantWrite` when some is left.
  bool flush() {
    wantWrite = false;
    if (outgoing.empty()) return true;
    int done = int(sent);
    bool ok = XmlRpcSocket::nbWrite(fd, outgoing, &done);
    sent = std::size_t(done);
    if (!ok) return fail(XmlRpcSocket::getErrorMsg());
    if (sent < outgoing.size()) {
      wantWrite = true;
      return true;
    }
    outgoing.clear();
    sent = 0;
    return true;
  }

  // Appends what the socket has to `incoming`. False on a socket error; *got is 0 when nothing
  // was there yet (then `wantRead`), *eof when the server closed.
  bool receive(std::size_t* got, bool* eof) {
    std::size_t before = incoming.size();
    *eof = false;
    if (!XmlRpcSocket::nbRead(fd, incoming, eof, before + kReceiveChunk))
      return fail(XmlRpcSocket::getErrorMsg());
    *got = incoming.size() - before;
    wantRead = *got == 0 && !*eof;
    return true;
  }

  void keepExtra(const SecBuffer& extra) {
    if (extra.BufferType == SECBUFFER_EXTRA && extra.cbBuffer > 0 &&
        extra.cbBuffer <= incoming.size())
      incoming.erase(0, incoming.size() - extra.cbBuffer);
    else
      incoming.clear();
  }

  // One step of InitializeSecurityContext on what `incoming` holds (on nothing: the first step,
  // and the one that makes the close-notify).
  SECURITY_STATUS step(bool withInput = true) {
    SecBuffer in[2];
    in[0].BufferType = SECBUFFER_TOKEN;
    in[0].pvBuffer = incoming.empty() ? nullptr : &incoming[0];
    in[0].cbBuffer = static_cast<ULONG>(incoming.size());
    in[1].BufferType = SECBUFFER_EMPTY;
    in[1].pvBuffer = nullptr;
    in[1].cbBuffer = 0;
    SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, in};
    SecBuffer out[1];
    out[0].BufferType = SECBUFFER_TOKEN;
    out[0].pvBuffer = nullptr;
    out[0].cbBuffer = 0;
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, out};
    ULONG attributes = 0;
    TimeStamp expiry;
    bool first = !haveCtx;
    bool input = !first && withInput;
    SECURITY_STATUS status = InitializeSecurityContextW(
        &cred, first ? nullptr : &ctx, targetName.empty() ? nullptr : &targetName[0],
        kContextRequest, 0, 0, input ? &inDesc : nullptr, 0, first ? &ctx : nullptr, &outDesc,
        &attributes, &expiry);
    if (first && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) haveCtx = true;
    if (out[0].pvBuffer != nullptr) {
      if (out[0].cbBuffer > 0 && status != SEC_E_INCOMPLETE_MESSAGE)
        outgoing.append(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
      FreeContextBuffer(out[0].pvBuffer);
    }
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      incomplete = true;
    } else if (input && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) {
      keepExtra(in[1]);
    }
    return status;
  }

  // Carries the handshake on as far as the socket allows. False when it failed; `established`
  // once it is over and the certificate checked out.
  bool handshake() {
    for (;;) {
      if (!flush()) return false;
      if (wantWrite) return true;
      if (established) return true;
      if (haveCtx && !stepNow && (incoming.empty() || incomplete)) {
        std::size_t got = 0;
        bool eof = false;
        if (!receive(&got, &eof)) return false;
        if (eof && got == 0) return fail("TLS handshake failed: the server closed the connection");
        if (got == 0) return true;
        incomplete = false;
      }
      stepNow = false;
      SECURITY_STATUS status = step();
      switch (status) {
        case SEC_E_INCOMPLETE_MESSAGE:
        case SEC_I_CONTINUE_NEEDED:
          break;
        case SEC_E_OK:
          if (!opened()) return false;
          break;
        default:
          flush();  // the alert Schannel may have written, to tell the server why
          return fail(statusText("handshake failed", status));
      }
    }
  }

  bool opened() {
    SECURITY_STATUS status = QueryContextAttributesW(&ctx, SECPKG_ATTR_STREAM_SIZES, &sizes);
    if (status != SEC_E_OK) return fail(statusText("handshake failed", status));
    if (!insecure && !verify()) return false;
    established = true;
    logProtocol();
    return true;
  }

  void logProtocol() {
    SecPkgContext_ConnectionInfo info;
    if (QueryContextAttributesW(&ctx, SECPKG_ATTR_CONNECTION_INFO, &info) == SEC_E_OK)
      XmlRpcUtil::log(3, "XmlRpcTls: Schannel session up, protocol 0x%lx.",
                      static_cast<unsigned long>(info.dwProtocol));
  }

  // The server's certificate, checked once the handshake is over: nothing is sent before.
  bool verify() {
    PCCERT_CONTEXT leaf = nullptr;
    SECURITY_STATUS status = QueryContextAttributesW(&ctx, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &leaf);
    if (status != SEC_E_OK || leaf == nullptr) {
      refused = "no certificate from the server";
    } else {
      refused = schannelRefusal(leaf, host, targetName, ownTrust ? &ca : nullptr);
      CertFreeCertificateContext(leaf);
    }
    if (!refused.empty()) return fail("certificate verification failed: " + refused);
    return true;
  }

  // Decrypts the next record of `incoming`. False on failure; `incomplete` when more bytes are
  // needed first.
  bool decrypt() {
    // An alert record, seen by its clear header (TLS 1.2).
    bool alert = incoming[0] == '\x15';
    SecBuffer buffers[4];
    buffers[0].BufferType = SECBUFFER_DATA;
    buffers[0].pvBuffer = &incoming[0];
    buffers[0].cbBuffer = static_cast<ULONG>(incoming.size());
    for (int i = 1; i < 4; ++i) {
      buffers[i].BufferType = SECBUFFER_EMPTY;
      buffers[i].pvBuffer = nullptr;
      buffers[i].cbBuffer = 0;
    }
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
    SECURITY_STATUS status = DecryptMessage(&ctx, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      incomplete = true;
      return true;
    }
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED)
      return fail(statusText("read failed", status));
    const SecBuffer* extra = nullptr;
    std::size_t decrypted = 0;
    for (const SecBuffer& b : buffers) {
      if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0) {
        plain.append(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
        decrypted += b.cbBuffer;
      }
      if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer > 0) extra = &b;
    }
    // Wine's Schannel hands the close-notify back as an empty record where Windows says
    // SEC_I_CONTEXT_EXPIRED; a server that then waits for ours would wait for ever.
    if (status == SEC_E_OK && alert && decrypted == 0) status = SEC_I_CONTEXT_EXPIRED;
    // The decrypted bytes were copied out: what follows this record moves to the front.
    if (extra != nullptr)
      incoming.erase(0, incoming.size() - std::min<std::size_t>(extra->cbBuffer, incoming.size()));
    else
      incoming.clear();
    if (status == SEC_I_CONTEXT_EXPIRED) {
      closeNotified = true;
    } else if (status == SEC_I_RENEGOTIATE) {
      // A new handshake, or (TLS 1.3) a message after it such as a session ticket: the
      // records that follow go to InitializeSecurityContext until it is done again.
      established = false;
      stepNow = true;
      if (!handshake()) return false;
    }
    return true;
  }
};

XmlRpcTls::XmlRpcTls(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

XmlRpcTls::~XmlRpcTls() {}

XmlRpcTls* XmlRpcTls::start(int fd, const std::string& host, const XmlRpcTlsTrust& trust,
                            std::string* why) {
  std::unique_ptr<Impl> impl(new Impl);
  impl->fd = fd;
  impl->host = host;
  if (!isAddress(host)) impl->targetName = widen(host);
  impl->insecure = trust.insecureNoVerify;
  impl->ownTrust = !trust.caFile.empty() || !trust.caPath.empty();
  if (!impl->insecure && impl->ownTrust && !impl->ca.load(trust, why)) return nullptr;
  SECURITY_STATUS status = acquireCredentials(&impl->cred);
  if (status != SEC_E_OK) {
    *why = statusText("credentials", status);
    return nullptr;
  }
  impl->haveCred = true;
  return new XmlRpcTls(std::move(impl));
}

bool XmlRpcTls::read(std::string& s, bool* eof, std::size_t maxSize) {
  Impl& t = *_impl;
  *eof = false;
  t.wantRead = false;
  if (!t.failure.empty()) return false;
  if (!t.established) {
    if (!t.handshake()) return false;
    if (!t.established) return true;
  }
  if (!t.flush()) return false;
  while (s.size() < maxSize) {
    if (!t.plain.empty()) {
      s += t.plain;
      t.plain.clear();
      continue;
    }
    if (t.closeNotified) {
      *eof = true;
      break;
    }
    if (!t.incoming.empty() && !t.incomplete) {
      if (!t.decrypt()) return false;
      if (!t.established) {  // a new handshake waits for the socket
        s += t.plain;
        t.plain.clear();
        return true;
      }
      continue;
    }
    std::size_t got = 0;
    bool closed = false;
    if (!t.receive(&got, &closed)) return false;
    XmlRpcUtil::log(5, "XmlRpcSocket::nbRead: read/recv returned %d.", int(got));
    if (got > 0) t.incomplete = false;
    if (closed && got == 0) {
      // Closed without a close-notify: the length in the header tells whether anything is lost.
      *eof = true;
      break;
    }
    if (got == 0) return true;
  }
  return true;
}

bool XmlRpcTls::write(const std::string& s, int* bytesSoFar) {
  Impl& t = *_impl;
  t.wantRead = false;
  if (*bytesSoFar < 0 || static_cast<std::size_t>(*bytesSoFar) > s.size()) return false;
  if (!t.failure.empty()) return false;
  if (!t.established) {
    if (!t.handshake()) return false;
    if (!t.established) return true;
  }
  for (;;) {
    // The caller's bytes count as written once their record is on the wire.
    if (!t.flush()) return false;
    if (t.wantWrite) return true;
    *bytesSoFar += t.pendingPlain;
    t.pendingPlain = 0;
    std::size_t left = s.size() - static_cast<std::size_t>(*bytesSoFar);
    if (left == 0) return true;
    std::size_t chunk = std::min<std::size_t>(left, t.sizes.cbMaximumMessage);
    std::size_t header = t.sizes.cbHeader, trailer = t.sizes.cbTrailer;
    t.outgoing.assign(header + chunk + trailer, '\0');
    std::memcpy(&t.outgoing[header], s.data() + *bytesSoFar, chunk);
    SecBuffer buffers[4];
    buffers[0] = {static_cast<ULONG>(header), SECBUFFER_STREAM_HEADER, &t.outgoing[0]};
    buffers[1] = {static_cast<ULONG>(chunk), SECBUFFER_DATA, &t.outgoing[header]};
    buffers[2] = {static_cast<ULONG>(trailer), SECBUFFER_STREAM_TRAILER,
                  &t.outgoing[header + chunk]};
    buffers[3] = {0, SECBUFFER_EMPTY, nullptr};
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
    SECURITY_STATUS status = EncryptMessage(&t.ctx, 0, &desc, 0);
    if (status != SEC_E_OK) {
      t.outgoing.clear();
      return t.fail(statusText("write failed", status));
    }
    // The trailer may come out shorter than its room.
    t.outgoing.resize(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    t.sent = 0;
    t.pendingPlain = int(chunk);
    XmlRpcUtil::log(5, "XmlRpcSocket::nbWrite: send/write returned %d.", int(chunk));
  }
}

bool XmlRpcTls::wantsRead() const { return _impl->wantRead; }

bool XmlRpcTls::wantsWrite() const { return _impl->wantWrite; }

std::string XmlRpcTls::verificationError() const {
  if (_impl->refused.empty()) return std::string();
  return "certificate verification failed: " + _impl->refused;
}

std::string XmlRpcTls::errorText() const {
  if (!_impl->failure.empty()) return _impl->failure;
  return XmlRpcSocket::getErrorMsg();
}

void XmlRpcTls::shutdown() {
  Impl& t = *_impl;
  if (!t.established || t.closeSent || !t.failure.empty()) return;
  t.closeSent = true;
  DWORD type = SCHANNEL_SHUTDOWN;
  SecBuffer buffer = {sizeof type, SECBUFFER_TOKEN, &type};
  SecBufferDesc desc = {SECBUFFER_VERSION, 1, &buffer};
  if (ApplyControlToken(&t.ctx, &desc) != SEC_E_OK) return;
  // The close-notify comes out of the context as one more handshake token; it is sent once, as
  // far as the socket takes it without waiting.
  t.incoming.clear();
  t.outgoing.clear();
  t.sent = 0;
  t.pendingPlain = 0;
  SECURITY_STATUS status = t.step(false);
  if (status == SEC_E_OK || status == SEC_I_CONTEXT_EXPIRED) t.flush();
}

}  // namespace XmlRpc
