/*
 * Stand-in for libg15.so.1 so that the real g15daemon runs without a keyboard.
 *
 * Everything happens in the directory named by QVO_VG15_DIR:
 *   lcd.pbm   every LCD write, as a binary PBM (P4, 160x43, 1 = lit = black)
 *   frames    number of LCD writes so far (decimal), kept across daemon restarts
 *   keys      read by us: the pressed G15 key bits (decimal or 0x-hex); a missing
 *             file means "no key pressed"
 *   leds, lcd_contrast, lcd_brightness, kb_brightness, g510_color
 *             last value the daemon set (decimal)
 * Files we write are replaced atomically (temp file + rename), so a reader
 * never sees half a frame.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Our own declarations of the libg15 ABI the daemon links against. */
enum {
    VG15_CAP_LCD = 1,
    VG15_CAP_KEYS = 2,
};

enum {
    VG15_NO_ERROR = 0,
    VG15_ERROR_OPENING_USB_DEVICE = 1,
    VG15_ERROR_WRITING_PIXMAP = 2,
    VG15_ERROR_TIMEOUT = 3,
    VG15_ERROR_WRITING_BUFFER = 6,
};

enum {
    VG15_WIDTH = 160,
    VG15_HEIGHT = 43,
    VG15_PIXMAP_BYTES = VG15_WIDTH / 8 * VG15_HEIGHT, /* 860 */
    VG15_POLL_STEP_MS = 5,
};

struct libg15_devices_t {
    const char *name;
    unsigned int vendorid;
    unsigned int productid;
    unsigned int caps;
};

/* The first entry is what the daemon thinks it found. */
struct libg15_devices_t g15_devices[] = {
    {"Logitech G15 (virtual)", 0x046d, 0xc222, VG15_CAP_LCD | VG15_CAP_KEYS},
    {NULL, 0, 0, 0},
};

int initLibG15(void);
int re_initLibG15(void);
int exitLibG15(void);
void libg15Debug(int option);
int writePixmapToLCD(unsigned char const *data);
int setLCDContrast(unsigned int level);
int setLEDs(unsigned int leds);
int setLCDBrightness(unsigned int level);
int setKBBrightness(unsigned int level);
int setG510LEDColor(unsigned char r, unsigned char g, unsigned char b);
int getPressedKeys(unsigned int *pressed_keys, unsigned int timeout);

static pthread_mutex_t state_lock = PTHREAD_MUTEX_INITIALIZER;
static unsigned long frame_count;
static unsigned int reported_keys;
static int debug_level;

static void debug_log(const char *what, const char *detail)
{
    if (debug_level > 0)
        fprintf(stderr, "virtual_g15: %s: %s\n", what, detail);
}

static const char *state_dir(void)
{
    const char *dir = getenv("QVO_VG15_DIR");
    return (dir != NULL && dir[0] != '\0') ? dir : NULL;
}

static int state_path(char *out, size_t size, const char *name)
{
    const char *dir = state_dir();
    if (dir == NULL)
        return -1;
    int n = snprintf(out, size, "%s/%s", dir, name);
    return (n < 0 || (size_t)n >= size) ? -1 : 0;
}

/* Writes the parts to a temp file next to `name`, then renames it into place. */
static int replace_file(const char *name, const void *head, size_t head_len, const void *body,
                        size_t body_len)
{
    char final_path[PATH_MAX];
    char temp_path[PATH_MAX];
    if (state_path(final_path, sizeof final_path, name) != 0)
        return -1;
    int n = snprintf(temp_path, sizeof temp_path, "%s.tmp.%ld", final_path, (long)getpid());
    if (n < 0 || (size_t)n >= sizeof temp_path)
        return -1;
    FILE *f = fopen(temp_path, "wb");
    if (f == NULL) {
        debug_log(temp_path, strerror(errno));
        return -1;
    }
    int ok = fwrite(head, 1, head_len, f) == head_len &&
             (body_len == 0 || fwrite(body, 1, body_len, f) == body_len);
    ok = (fclose(f) == 0) && ok;
    if (ok && rename(temp_path, final_path) == 0)
        return 0;
    debug_log(final_path, strerror(errno));
    unlink(temp_path);
    return -1;
}

static int write_number(const char *name, unsigned long value)
{
    char text[32];
    int len = snprintf(text, sizeof text, "%lu\n", value);
    return replace_file(name, text, (size_t)len, NULL, 0);
}

/* Returns 0 and stores the number, or -1 when the file is missing or not a number. */
static int read_number(const char *name, unsigned long *value)
{
    char path[PATH_MAX];
    char text[64] = {0};
    if (state_path(path, sizeof path, name) != 0)
        return -1;
    FILE *f = fopen(path, "rb");
    if (f == NULL)
        return -1;
    size_t len = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[len] = '\0';
    char *end = NULL;
    errno = 0;
    unsigned long parsed = strtoul(text, &end, 0);
    if (end == text || errno != 0)
        return -1;
    while (*end == ' ' || *end == '\n' || *end == '\r' || *end == '\t')
        ++end;
    if (*end != '\0')
        return -1;
    *value = parsed;
    return 0;
}

/* A missing keys file means nothing is pressed; an unreadable one keeps the last state. */
static unsigned int current_keys(unsigned int previous)
{
    char path[PATH_MAX];
    unsigned long value = 0;
    if (read_number("keys", &value) == 0)
        return (unsigned int)value;
    if (state_path(path, sizeof path, "keys") == 0 && access(path, F_OK) != 0)
        return 0;
    return previous;
}

static void sleep_ms(unsigned int ms)
{
    struct timespec ts = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int initLibG15(void)
{
    if (state_dir() == NULL) {
        fprintf(stderr, "virtual_g15: QVO_VG15_DIR is not set\n");
        return VG15_ERROR_OPENING_USB_DEVICE;
    }
    unsigned long previous = 0;
    pthread_mutex_lock(&state_lock);
    frame_count = (read_number("frames", &previous) == 0) ? previous : 0;
    reported_keys = 0;
    pthread_mutex_unlock(&state_lock);
    return VG15_NO_ERROR;
}

int re_initLibG15(void)
{
    return state_dir() != NULL ? VG15_NO_ERROR : VG15_ERROR_OPENING_USB_DEVICE;
}

int exitLibG15(void)
{
    return VG15_NO_ERROR;
}

void libg15Debug(int option)
{
    debug_level = option;
}

/* The daemon's pixmap is row-major, 20 bytes a row, most significant bit leftmost:
 * exactly the P4 raster, so it is written unchanged. */
int writePixmapToLCD(unsigned char const *data)
{
    static const char header[] = "P4\n160 43\n";
    if (data == NULL)
        return VG15_ERROR_WRITING_PIXMAP;
    pthread_mutex_lock(&state_lock);
    int rc = replace_file("lcd.pbm", header, sizeof header - 1, data, VG15_PIXMAP_BYTES);
    if (rc == 0)
        rc = write_number("frames", ++frame_count);
    pthread_mutex_unlock(&state_lock);
    return rc == 0 ? VG15_NO_ERROR : VG15_ERROR_WRITING_PIXMAP;
}

/* Like the device: returns a key state only when it changed, otherwise times out. */
int getPressedKeys(unsigned int *pressed_keys, unsigned int timeout)
{
    unsigned int waited = 0;
    for (;;) {
        pthread_mutex_lock(&state_lock);
        unsigned int keys = current_keys(reported_keys);
        int changed = keys != reported_keys;
        reported_keys = keys;
        pthread_mutex_unlock(&state_lock);
        if (changed) {
            *pressed_keys = keys;
            return VG15_NO_ERROR;
        }
        if (waited >= timeout)
            return VG15_ERROR_TIMEOUT;
        sleep_ms(VG15_POLL_STEP_MS);
        waited += VG15_POLL_STEP_MS;
    }
}

static int record_setting(const char *name, unsigned long value)
{
    pthread_mutex_lock(&state_lock);
    int rc = write_number(name, value);
    pthread_mutex_unlock(&state_lock);
    return rc == 0 ? VG15_NO_ERROR : VG15_ERROR_WRITING_BUFFER;
}

int setLCDContrast(unsigned int level)
{
    return record_setting("lcd_contrast", level);
}

int setLEDs(unsigned int leds)
{
    return record_setting("leds", leds);
}

int setLCDBrightness(unsigned int level)
{
    return record_setting("lcd_brightness", level);
}

int setKBBrightness(unsigned int level)
{
    return record_setting("kb_brightness", level);
}

int setG510LEDColor(unsigned char r, unsigned char g, unsigned char b)
{
    return record_setting("g510_color", ((unsigned long)r << 16) | ((unsigned long)g << 8) | b);
}
