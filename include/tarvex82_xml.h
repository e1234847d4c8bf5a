/*
 * tarvex82 -- the knowledge-base container record (zx_xml_file).
 *
 * Every knowledge-base file is one container: a type and version, ordered
 * properties, includes (embedded containers or references to other files),
 * typed columns and keyed records.  Hosts build containers through the
 * container exports of tarvex82.h and may read these members directly; they
 * change them only through the exports.  All texts are internal UTF-8 text.
 */
#ifndef TARVEX82_XML_H
#define TARVEX82_XML_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZX_XML_NAME_SIZE 32    /* names and type: 31 bytes and a terminator */
#define ZX_XML_VERSION_SIZE 16 /* version: 15 bytes and a terminator */

/* Include kinds. */
#define ZX_XML_INCLUDE_EMBEDDED 1
#define ZX_XML_INCLUDE_REFERENCE 2

/* Column and field types ("string" and "int" in files). */
#define ZX_XML_TYPE_TEXT 1
#define ZX_XML_TYPE_INT 2

/* Container flags. */
#define ZX_XML_SORTED 0x1u

/* Read and write flags. */
#define ZX_XML_ENCIPHERED 0x1 /* the enciphered form ("zem", read also as "tvd") */
#define ZX_XML_SORT 0x2       /* sort the records after reading or before writing */
#define ZX_XML_NAME_AS_IS 0x8 /* take the file name unchanged (no extension added) */

typedef struct zx_xml_file zx_xml_file;

typedef struct zx_xml_property {
  char name[ZX_XML_NAME_SIZE];
  char *value; /* never null */
} zx_xml_property;

typedef struct zx_xml_include {
  int32_t kind; /* ZX_XML_INCLUDE_* */
  char name[ZX_XML_NAME_SIZE];
  char *reference;   /* kind 2: the bare file name; null for kind 1 */
  zx_xml_file *file; /* kind 1: the embedded container; kind 2: the referenced
                        container when it was read with its includer (else null);
                        owned by the including container */
} zx_xml_include;

typedef struct zx_xml_column {
  int32_t type; /* ZX_XML_TYPE_* */
  char name[ZX_XML_NAME_SIZE];
} zx_xml_column;

typedef struct zx_xml_field {
  int32_t type; /* equal to its column's type */
  union {
    char *text;     /* type 1; never null in a container */
    int32_t number; /* type 2 */
  } value;
} zx_xml_field;

typedef struct zx_xml_record {
  char *key;            /* null: an empty slot */
  char *value;          /* null: no value */
  zx_xml_field *fields; /* one per column; null when there are no columns */
} zx_xml_record;

struct zx_xml_store; /* the container's own storage (opaque) */

struct zx_xml_file {
  char type[ZX_XML_NAME_SIZE];
  char version[ZX_XML_VERSION_SIZE];
  int32_t property_count;
  zx_xml_property *properties;
  int32_t include_count;
  zx_xml_include *includes;
  int32_t column_count;
  zx_xml_column *columns;
  int32_t record_count;
  zx_xml_record *records;
  uint32_t flags; /* ZX_XML_SORTED */
  struct zx_xml_store *store;
};

#ifdef __cplusplus
}
#endif

#endif /* TARVEX82_XML_H */
