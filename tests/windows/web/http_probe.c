/* A Windows HTTP client for the web view's cases under Wine: a Linux client is no Wine
 * process, so the applet cannot tell its owner and refuses it, as it must.
 *   http_probe.exe PORT METHOD PATH OUTFILE SECONDS [HEADER-LINE...]
 * Sends one request to 127.0.0.1:PORT (a HEADER-LINE "Host: x" replaces the default Host)
 * and appends what comes back to OUTFILE as it arrives, until the server closes the
 * connection or SECONDS pass. Exits 0 when the connection closed, 3 on the time limit. */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int send_all(SOCKET s, const char* data, int size) {
  while (size > 0) {
    const int sent = send(s, data, size, 0);
    if (sent <= 0) return 0;
    data += sent;
    size -= sent;
  }
  return 1;
}

static int has_host(int count, char** headers) {
  for (int i = 0; i < count; ++i) {
    if (_strnicmp(headers[i], "Host:", 5) == 0) return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 6) {
    fputs("usage: http_probe.exe PORT METHOD PATH OUTFILE SECONDS [HEADER-LINE...]\n", stderr);
    return 2;
  }
  const char* port = argv[1];
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_port = htons((u_short)atoi(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s == INVALID_SOCKET || connect(s, (struct sockaddr*)&address, sizeof address) != 0) {
    fprintf(stderr, "http_probe: cannot connect to port %s\n", port);
    return 1;
  }
  char request[4096];
  int length = snprintf(request, sizeof request, "%s %s HTTP/1.1\r\n", argv[2], argv[3]);
  if (!has_host(argc - 6, argv + 6)) {
    length += snprintf(request + length, sizeof request - length, "Host: 127.0.0.1:%s\r\n", port);
  }
  for (int i = 6; i < argc; ++i) {
    length += snprintf(request + length, sizeof request - length, "%s\r\n", argv[i]);
  }
  length += snprintf(request + length, sizeof request - length,
                     "Connection: close\r\nContent-Length: 0\r\n\r\n");
  if (length >= (int)sizeof request || !send_all(s, request, length)) return 1;

  FILE* out = fopen(argv[4], "ab");
  if (out == NULL) return 1;
  const DWORD limit = (DWORD)atoi(argv[5]) * 1000;
  const DWORD start = GetTickCount();
  char buffer[4096];
  for (;;) {
    const DWORD spent = GetTickCount() - start;
    if (spent >= limit) return 3;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    const DWORD left = limit - spent;
    struct timeval wait = {(long)(left / 1000), (long)(left % 1000) * 1000};
    if (select(0, &readable, NULL, NULL, &wait) <= 0) continue;
    const int got = recv(s, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    fwrite(buffer, 1, (size_t)got, out);
    fflush(out);
  }
  fclose(out);
  closesocket(s);
  return 0;
}
