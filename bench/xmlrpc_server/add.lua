-- wrk script: keep-alive POSTs of the XML-RPC call sample.add(2, 40); at the end one RESULT line
-- with the request rate, the error count and the latency percentiles in microseconds.
wrk.method = "POST"
wrk.path = "/RPC2"
wrk.headers["Content-Type"] = "text/xml"
wrk.body = '<?xml version="1.0"?>\r\n<methodCall><methodName>sample.add</methodName>\r\n' ..
           '<params><param><value><i4>2</i4></value></param>' ..
           '<param><value><i4>40</i4></value></param></params></methodCall>\r\n'

function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("RESULT requests=%d seconds=%.3f errors=%d rps=%.1f p50_us=%d p99_us=%d\n",
    summary.requests, summary.duration / 1e6, e.connect + e.read + e.write + e.status + e.timeout,
    summary.requests / (summary.duration / 1e6), latency:percentile(50), latency:percentile(99)))
end
