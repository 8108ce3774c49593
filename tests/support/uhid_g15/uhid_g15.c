/* A G15-class keyboard made with uhid, for the VM check of the LCD through hidraw: the real
 * hid-lg-g15 binds it, and what user space writes to its hidraw node comes back here.
 *
 *   uhid_g15 PRODUCT KIND OUTDIR      (PRODUCT in hex, e.g. c222; KIND lcd or keyboard)
 *
 * KIND lcd: the LCD's interface, one vendor application (usage page 0xFF00, usage 0) with the
 * 8-byte key report 2, the LCD's 991-byte output report 3 and the feature report 2 the driver
 * reads at probe. KIND keyboard: a plain boot keyboard, as the G510's second interface.
 * Commands on standard input, one a line: "key HEX..." sends an input report, "destroy" and
 * "create" unplug and plug the device. Standard output logs "created", "output SIZE MS" (MS
 * since the last create) and the reports asked; every 992-byte output is also kept as
 * OUTDIR/lcd.bin and, decoded as the G15 shows it (bit y%8 of byte 32+(y/8)*160+x, set =
 * dark), as the binary PGM OUTDIR/lcd.pgm (dark = 0). Ends at the end of its input. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const unsigned char lcd_descriptor[] = {
    0x06, 0x00, 0xFF,                                     /* usage page (vendor 0xFF00) */
    0x09, 0x00,                                           /* usage 0 */
    0xA1, 0x01,                                           /* collection (application) */
    0x15, 0x00, 0x26, 0xFF, 0x00,                         /* logical 0..255 */
    0x75, 0x08,                                           /* report size 8 */
    0x85, 0x02, 0x95, 0x08, 0x09, 0x00, 0x81, 0x02,       /* input report 2, 8 bytes */
    0x85, 0x03, 0x96, 0xDF, 0x03, 0x09, 0x00, 0x91, 0x02, /* output report 3, 991 bytes */
    0x85, 0x02, 0x95, 0x03, 0x09, 0x00, 0xB1, 0x02,       /* feature report 2, 3 bytes */
    0xC0,
};

static const unsigned char keyboard_descriptor[] = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25,
    0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
};

static int uhid;
static unsigned product;
static int lcd_kind;
static const char* outdir;
static struct timespec created_at;

static long ms_since_create(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - created_at.tv_sec) * 1000 + (now.tv_nsec - created_at.tv_nsec) / 1000000;
}

static void send_event(const struct uhid_event* event) {
  if (write(uhid, event, sizeof *event) != (ssize_t)sizeof *event) perror("uhid write");
}

static void create(void) {
  struct uhid_event event;
  memset(&event, 0, sizeof event);
  event.type = UHID_CREATE2;
  snprintf((char*)event.u.create2.name, sizeof event.u.create2.name, "Virtual G15 %04x", product);
  snprintf((char*)event.u.create2.phys, sizeof event.u.create2.phys, "uhid-g15-%04x-%s", product,
           lcd_kind ? "lcd" : "kbd");
  const unsigned char* descriptor = lcd_kind ? lcd_descriptor : keyboard_descriptor;
  const size_t size = lcd_kind ? sizeof lcd_descriptor : sizeof keyboard_descriptor;
  memcpy(event.u.create2.rd_data, descriptor, size);
  event.u.create2.rd_size = (__u16)size;
  event.u.create2.bus = 0x03; /* BUS_USB */
  event.u.create2.vendor = 0x046D;
  event.u.create2.product = product;
  clock_gettime(CLOCK_MONOTONIC, &created_at);
  send_event(&event);
  printf("created\n");
}

static void destroy(void) {
  struct uhid_event event;
  memset(&event, 0, sizeof event);
  event.type = UHID_DESTROY;
  send_event(&event);
  printf("destroyed\n");
}

static void send_input(const char* hex) {
  struct uhid_event event;
  memset(&event, 0, sizeof event);
  event.type = UHID_INPUT2;
  unsigned byte;
  int used;
  while (event.u.input2.size < UHID_DATA_MAX && sscanf(hex, " %2x%n", &byte, &used) == 1) {
    event.u.input2.data[event.u.input2.size++] = (__u8)byte;
    hex += used;
  }
  send_event(&event);
  printf("sent %u\n", event.u.input2.size);
}

/* The G15's feature report 2 holds the backlight levels (4 bytes with the id); the G510's
 * reports 4 (2 bytes) and 5 (4 bytes) its lights. */
static void answer_get_report(const struct uhid_get_report_req* request) {
  struct uhid_event event;
  memset(&event, 0, sizeof event);
  event.type = UHID_GET_REPORT_REPLY;
  event.u.get_report_reply.id = request->id;
  event.u.get_report_reply.size = request->rnum == 4 ? 2 : 4;
  event.u.get_report_reply.data[0] = request->rnum;
  send_event(&event);
  printf("get-report %u\n", request->rnum);
}

static void answer_set_report(const struct uhid_set_report_req* request) {
  struct uhid_event event;
  memset(&event, 0, sizeof event);
  event.type = UHID_SET_REPORT_REPLY;
  event.u.set_report_reply.id = request->id;
  send_event(&event);
  printf("set-report %u\n", request->rnum);
}

static void write_file(const char* name, const void* bytes, size_t size, const char* header) {
  char path[4096], temporary[4200];
  snprintf(path, sizeof path, "%s/%s", outdir, name);
  snprintf(temporary, sizeof temporary, "%s.new", path);
  FILE* file = fopen(temporary, "wb");
  if (!file) return;
  if (header) fputs(header, file);
  fwrite(bytes, 1, size, file);
  fclose(file);
  rename(temporary, path);
}

static void keep_lcd_output(const unsigned char* report) {
  unsigned char pixels[160 * 43];
  for (int y = 0; y < 43; ++y) {
    for (int x = 0; x < 160; ++x) {
      const int dark = report[32 + (y / 8) * 160 + x] & (1 << (y % 8));
      pixels[y * 160 + x] = dark ? 0 : 255;
    }
  }
  write_file("lcd.bin", report, 992, NULL);
  write_file("lcd.pgm", pixels, sizeof pixels, "P5\n160 43\n255\n");
}

static void take_event(void) {
  struct uhid_event event;
  const ssize_t got = read(uhid, &event, sizeof event);
  if (got <= 0) return;
  switch (event.type) {
    case UHID_OUTPUT:
      if (event.u.output.size == 992) keep_lcd_output(event.u.output.data);
      printf("output %u %ld\n", event.u.output.size, ms_since_create());
      break;
    case UHID_GET_REPORT:
      answer_get_report(&event.u.get_report);
      break;
    case UHID_SET_REPORT:
      answer_set_report(&event.u.set_report);
      break;
    case UHID_START:
      printf("start\n");
      break;
    case UHID_OPEN:
      printf("open\n");
      break;
    case UHID_CLOSE:
      printf("close\n");
      break;
    default:
      break;
  }
}

static int take_command(void) {
  char line[1024];
  if (!fgets(line, sizeof line, stdin)) return 0;
  if (strncmp(line, "key ", 4) == 0)
    send_input(line + 4);
  else if (strncmp(line, "destroy", 7) == 0)
    destroy();
  else if (strncmp(line, "create", 6) == 0)
    create();
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: uhid_g15 PRODUCT lcd|keyboard OUTDIR\n");
    return 2;
  }
  product = (unsigned)strtoul(argv[1], NULL, 16);
  lcd_kind = strcmp(argv[2], "lcd") == 0;
  outdir = argv[3];
  setvbuf(stdout, NULL, _IOLBF, 0);
  uhid = open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (uhid < 0) {
    perror("/dev/uhid");
    return 1;
  }
  create();
  for (;;) {
    struct pollfd entries[2] = {{uhid, POLLIN, 0}, {0, POLLIN, 0}};
    if (poll(entries, 2, -1) < 0 && errno != EINTR) return 1;
    if (entries[0].revents & POLLIN) take_event();
    if ((entries[1].revents & (POLLIN | POLLHUP)) && !take_command()) break;
  }
  destroy();
  return 0;
}
