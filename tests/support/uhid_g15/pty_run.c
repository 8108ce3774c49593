/* Runs a command on a terminal of its own, for checks that need standard output to be a
 * terminal where there is none (the VM's console is a serial line the check keeps):
 *
 *   pty_run OUTFILE COMMAND [ARGS...]
 *
 * The command gets a new session whose controlling terminal is a pseudo-terminal, as its
 * standard input and output; its standard error stays. What it shows there goes to OUTFILE.
 * Exit status the command's. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pty.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: pty_run OUTFILE COMMAND [ARGS...]\n");
    return 2;
  }
  int master, slave;
  if (openpty(&master, &slave, NULL, NULL, NULL) != 0) {
    perror("openpty");
    return 1;
  }
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    close(master);
    close(slave);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  close(slave);
  FILE* out = fopen(argv[1], "wb");
  char bytes[4096];
  ssize_t got;
  while ((got = read(master, bytes, sizeof bytes)) > 0) {
    if (out) fwrite(bytes, 1, (size_t)got, out);
  }
  if (out) fclose(out);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
