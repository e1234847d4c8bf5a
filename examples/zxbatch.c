/* zxbatch: runs a whole file of names through the engine.
 *
 * Reads one name a line, or one column of a CSV file (RFC 4180: fields in
 * double quotes may hold the delimiter, doubled quotes and line breaks), and
 * writes CSV with a header: the input, its match code at the chosen
 * sensitivity, its standard form and its gender.  Each name is parsed once
 * and the three results come from its tokens; a name the parse cannot
 * split (201, 202) takes the by-string runs, which handle that case their
 * own way (the whole input cased, the default gender).  A progress line goes to
 * stderr at most once a second; a row the engine fails on is counted and
 * reported, and written with empty results.
 *
 * usage: zxbatch [--kb DIR] [--column N|NAME] [--delimiter C] [--header]
 *                [--sensitivity N] [--output FILE] [--quiet] [FILE]
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "tarvex82.h"

#ifndef TARVEX_DEMO_KB
#define TARVEX_DEMO_KB "kb"
#endif

#define ENCODING_UTF8 13
#define MAX_REPORTED_FAILURES 10

struct options {
  const char *kb;
  const char *column; /* NULL: whole lines */
  char delimiter;
  int header;
  unsigned sensitivity;
  const char *input;
  const char *output;
  int quiet;
};

/* A growable byte buffer. */
struct text {
  char *data;
  size_t size;
  size_t capacity;
};

static int text_put(struct text *t, char c) {
  if (t->size + 1 >= t->capacity) {
    size_t capacity = t->capacity ? t->capacity * 2 : 256;
    char *data = realloc(t->data, capacity);
    if (!data) return -1;
    t->data = data;
    t->capacity = capacity;
  }
  t->data[t->size++] = c;
  t->data[t->size] = '\0';
  return 0;
}

/* One record's fields, each a NUL-terminated run inside one buffer. */
struct record {
  struct text bytes;
  size_t *starts;
  size_t count;
  size_t capacity;
};

static int record_field_start(struct record *r) {
  if (r->count == r->capacity) {
    size_t capacity = r->capacity ? r->capacity * 2 : 16;
    size_t *starts = realloc(r->starts, capacity * sizeof *starts);
    if (!starts) return -1;
    r->starts = starts;
    r->capacity = capacity;
  }
  r->starts[r->count++] = r->bytes.size;
  return 0;
}

static const char *record_field(const struct record *r, size_t i) {
  return i < r->count ? r->bytes.data + r->starts[i] : NULL;
}

/* Reads one line (delimiter 0) or one CSV record.  Returns 1 when a record
 * was read, 0 at the end of the input, -1 when memory runs out.  A line
 * break is LF or CRLF; a final line without one still counts. */
static int record_read(FILE *in, char delimiter, int csv, struct record *r) {
  r->bytes.size = 0;
  r->count = 0;
  if (record_field_start(r) < 0) return -1;
  int c = getc(in);
  if (c == EOF) return 0;
  int quoted = 0;     /* inside a quoted field */
  int field_open = 1; /* no byte of the current field read yet */
  for (; c != EOF; c = getc(in)) {
    if (csv && quoted) {
      if (c == '"') {
        int next = getc(in);
        if (next == '"') {
          if (text_put(&r->bytes, '"') < 0) return -1;
          continue;
        }
        quoted = 0;
        if (next == EOF) break;
        c = next; /* the byte after the closing quote is read as unquoted */
      } else {
        if (text_put(&r->bytes, (char)c) < 0) return -1;
        continue;
      }
    }
    if (c == '\n') break;
    if (c == '\r') {
      int next = getc(in);
      if (next == '\n' || next == EOF) break;
      ungetc(next, in);
    }
    if (csv && c == delimiter) {
      if (text_put(&r->bytes, '\0') < 0 || record_field_start(r) < 0) return -1;
      field_open = 1;
      continue;
    }
    if (csv && c == '"' && field_open) {
      quoted = 1;
      field_open = 0;
      continue;
    }
    field_open = 0;
    if (text_put(&r->bytes, (char)c) < 0) return -1;
  }
  if (text_put(&r->bytes, '\0') < 0) return -1;
  return 1;
}

/* Writes one CSV field, quoted when it holds a comma, a quote or a line break. */
static void csv_write(FILE *out, const char *field) {
  if (!strpbrk(field, ",\"\r\n")) {
    fputs(field, out);
    return;
  }
  putc('"', out);
  for (const char *p = field; *p; ++p) {
    if (*p == '"') putc('"', out);
    putc(*p, out);
  }
  putc('"', out);
}

static double seconds_now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static void progress(long rows, long failed, double start, const char *what) {
  double elapsed = seconds_now() - start;
  double rate = elapsed > 0 ? (double)rows / elapsed : 0;
  fprintf(stderr, "zxbatch: %s%ld rows, %.0f rows/s, %.1f s elapsed", what, rows, rate, elapsed);
  if (failed) fprintf(stderr, ", %ld failed", failed);
  fputc('\n', stderr);
}

static int usage(const char *program) {
  fprintf(stderr,
          "usage: %s [--kb DIR] [--column N|NAME] [--delimiter C] [--header] [--sensitivity N]\n"
          "          [--output FILE] [--quiet] [FILE]\n"
          "Reads names (one a line, or one CSV column with --column; FILE or standard input)\n"
          "and writes CSV: input, match code at the sensitivity (default 85), standard form, gender.\n",
          program);
  return 2;
}

static int parse_options(int argc, char **argv, struct options *o) {
  o->kb = TARVEX_DEMO_KB;
  o->column = NULL;
  o->delimiter = ',';
  o->header = 0;
  o->sensitivity = 85;
  o->input = NULL;
  o->output = NULL;
  o->quiet = 0;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : NULL;
    if (!strcmp(a, "--header")) {
      o->header = 1;
    } else if (!strcmp(a, "--quiet")) {
      o->quiet = 1;
    } else if (!strcmp(a, "--kb") || !strcmp(a, "--column") || !strcmp(a, "--delimiter") ||
               !strcmp(a, "--sensitivity") || !strcmp(a, "--output")) {
      if (!value) return -1;
      ++i;
      if (!strcmp(a, "--kb")) {
        o->kb = value;
      } else if (!strcmp(a, "--column")) {
        o->column = value;
      } else if (!strcmp(a, "--output")) {
        o->output = value;
      } else if (!strcmp(a, "--delimiter")) {
        if (!strcmp(value, "\\t") || !strcmp(value, "tab")) value = "\t";
        if (strlen(value) != 1 || value[0] == '"' || value[0] == '\n' || value[0] == '\r') return -1;
        o->delimiter = value[0];
      } else {
        char *end = NULL;
        errno = 0;
        unsigned long s = strtoul(value, &end, 10);
        if (errno || !*value || *end || s > 100) return -1;
        o->sensitivity = (unsigned)s;
      }
    } else if (a[0] == '-' && a[1]) {
      return -1;
    } else if (!o->input) {
      o->input = a;
    } else {
      return -1;
    }
  }
  return 0;
}

/* Which field of a record holds the name: a 1-based number, or a header name. */
static long column_index(const struct options *o, const struct record *header) {
  if (!o->column) return 0;
  char *end = NULL;
  long n = strtol(o->column, &end, 10);
  if (*o->column && !*end) return n >= 1 ? n - 1 : -1;
  if (!header) return -1;
  for (size_t i = 0; i < header->count; ++i)
    if (!strcmp(record_field(header, i), o->column)) return (long)i;
  return -1;
}

static void engine_error(zx_session_info_ *s, char *text) {
  int code = 0;
  text[0] = '\0';
  zx_error_info_get(s, &code, text);
}

/* The definitions a row runs through, by index. */
struct definitions {
  int parse, match, stdzn, gender;
};

/* One row: the name parsed once, then its code, standard form and gender
 * from the tokens.  A name without a parse solution takes the by-string
 * runs, so every row is what those runs give.  The first failure, else 0. */
static int row_compute(zx_session_info_ *s, const struct definitions *d, unsigned sensitivity, const char *name,
                       zx_token_ *tokens, char *code, char *standard, char *gender) {
  int count = 0;
  int rc = zx_parse_by_index(s, d->parse, name, tokens, &count);
  if (rc < 0) return rc;
  if (rc == ZX_W_PARSE_NO_SOLUTION || rc == ZX_W_PARSE_ABANDONED) {
    if ((rc = zx_match_by_index(s, d->match, sensitivity, name, code)) < 0 ||
        (rc = zx_standardize_by_index(s, d->stdzn, name, standard)) < 0 ||
        (rc = zx_gender_determine_by_index(s, d->gender, name, gender)) < 0)
      return rc;
    return 0;
  }
  if ((rc = zx_match_parsed_by_index(s, d->match, sensitivity, tokens, count, code)) < 0 ||
      (rc = zx_standardize_parsed_by_index(s, d->stdzn, tokens, count, standard)) < 0 ||
      (rc = zx_gender_determine_parsed_by_index(s, d->gender, tokens, count, gender)) < 0)
    return rc;
  return 0;
}

int main(int argc, char **argv) {
  struct options o;
  if (parse_options(argc, argv, &o) < 0) return usage(argv[0]);

  FILE *in = stdin;
  FILE *out = stdout;
  if (o.input && strcmp(o.input, "-") && !(in = fopen(o.input, "rb"))) {
    fprintf(stderr, "zxbatch: cannot read %s: %s\n", o.input, strerror(errno));
    return 1;
  }
  if (o.output && !(out = fopen(o.output, "wb"))) {
    fprintf(stderr, "zxbatch: cannot write %s: %s\n", o.output, strerror(errno));
    if (in != stdin) fclose(in);
    return 1;
  }

  int status = 1;
  zx_session_info_ *s = NULL;
  char *code = NULL;
  char *standard = NULL;
  zx_token_ *tokens = NULL;
  struct record r = {{NULL, 0, 0}, NULL, 0, 0};
  char message[ZX_ERROR_TEXT_SIZE];
  int rc = zx_init(&s, o.kb);
  if (rc < 0) {
    fprintf(stderr, "zxbatch: no session on %s (%d)\n", o.kb, rc);
    goto done;
  }
  if ((rc = zx_session_encoding_set(s, ENCODING_UTF8)) < 0 ||
      (rc = zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL)) < 0) {
    engine_error(s, message);
    fprintf(stderr, "zxbatch: cannot load the knowledge base %s: %d %s\n", o.kb, rc, message);
    goto done;
  }
  int match_index = -1;
  unsigned code_size = 0;
  if ((rc = zx_match_defn_index_get_by_name(s, "Name", &match_index)) < 0 ||
      (rc = zx_match_defn_matchcode_length_get(s, match_index, &code_size)) < 0) {
    engine_error(s, message);
    fprintf(stderr, "zxbatch: no match definition Name: %d %s\n", rc, message);
    goto done;
  }
  int stdzn_index = -1;
  if ((rc = zx_stdzn_defn_index_get_by_name(s, "Name", &stdzn_index)) < 0) {
    engine_error(s, message);
    fprintf(stderr, "zxbatch: no standardization definition Name: %d %s\n", rc, message);
    goto done;
  }
  int parse_index = -1, gender_index = -1;
  if ((rc = zx_parse_defn_index_get_by_name(s, "Name", &parse_index)) < 0 ||
      (rc = zx_gender_defn_index_get_by_name(s, "Name", &gender_index)) < 0) {
    engine_error(s, message);
    fprintf(stderr, "zxbatch: no parse or gender definition Name: %d %s\n", rc, message);
    goto done;
  }
  /* The three runs take the tokens of the one parse. */
  zx_options_set(s, zx_options_get(s) | ZX_OPT_ALL_PARSED_INPUT);
  code = malloc(code_size + 1);
  standard = malloc(ZX_TOKEN_VALUE_SIZE);
  tokens = malloc(ZX_TOKENS_MAX * sizeof *tokens);
  if (!code || !standard || !tokens) goto done;

  const struct definitions ids = {parse_index, match_index, stdzn_index, gender_index};
  const int csv = o.column != NULL;
  long column = 0;
  if (o.header) {
    int got = record_read(in, o.delimiter, csv, &r);
    if (got < 0) goto nomem;
    if (csv) column = column_index(&o, got ? &r : NULL);
  } else if (csv) {
    column = column_index(&o, NULL);
  }
  if (column < 0) {
    fprintf(stderr, "zxbatch: no column %s%s\n", o.column, o.header ? " in the header" : " (give --header to name one)");
    status = 2;
    goto done;
  }

  fputs("input,match_code,standard_form,gender\n", out);
  long rows = 0, failed = 0;
  const double start = seconds_now();
  double last_progress = start;
  for (;;) {
    int got = record_read(in, o.delimiter, csv, &r);
    if (got < 0) goto nomem;
    if (got == 0) break;
    ++rows;
    const char *name = record_field(&r, (size_t)column);
    char gender[ZX_GENDER_VALUE_SIZE] = "";
    code[0] = '\0';
    standard[0] = '\0';
    const char *failure = NULL;
    if (!name) {
      failure = "the row has no such column";
      name = "";
    } else if ((rc = row_compute(s, &ids, o.sensitivity, name, tokens, code, standard, gender)) < 0) {
      engine_error(s, message);
      failure = message;
      code[0] = '\0';
      standard[0] = '\0';
      gender[0] = '\0';
    }
    if (failure) {
      if (++failed <= MAX_REPORTED_FAILURES)
        fprintf(stderr, "zxbatch: row %ld failed: %s%s\n", rows, failure,
                failed == MAX_REPORTED_FAILURES ? " (further failures are only counted)" : "");
    }
    csv_write(out, name);
    putc(',', out);
    csv_write(out, code);
    putc(',', out);
    csv_write(out, standard);
    putc(',', out);
    csv_write(out, gender);
    putc('\n', out);
    if (!o.quiet && (rows & 255) == 0) {
      double now = seconds_now();
      if (now - last_progress >= 1.0) {
        progress(rows, failed, start, "");
        last_progress = now;
      }
    }
  }
  if (!o.quiet) progress(rows, failed, start, "done: ");
  status = ferror(in) ? 1 : 0;
  if (ferror(in)) fprintf(stderr, "zxbatch: reading the input failed\n");
  goto done;

nomem:
  fprintf(stderr, "zxbatch: out of memory\n");
done:
  if (fflush(out) != 0 || ferror(out)) {
    fprintf(stderr, "zxbatch: writing the output failed\n");
    status = 1;
  }
  free(code);
  free(standard);
  free(tokens);
  free(r.bytes.data);
  free(r.starts);
  if (s) zx_close(s);
  if (in != stdin) fclose(in);
  if (out != stdout) fclose(out);
  return status;
}
