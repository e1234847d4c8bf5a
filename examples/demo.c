/* The demonstration host: opens a session on the demonstration knowledge
 * base, loads the locale ENUSA with its parents (EN, L1), lists the
 * datatypes it sees with their tokens, loads the libraries the knowledge base
 * offers (vocabularies, regexlibs, a grammar, a chopper, a scheme), chops
 * sample names, addresses, phone numbers and e-mail addresses, parses the
 * names into their tokens with the parse definition "Name", applies
 * the street-type scheme to the addresses, shows the shape of each
 * sample with the pattern-analysis definition "Shape", identifies what a
 * dozen contact fields hold with the identification definition "Contact
 * Field", pulls the name, street address, state, postal code, phone and
 * e-mail out of lines of free text with the extraction definition
 * "Contact", and prints the
 * sound-alike forms of family names: the rules of the phonetics file
 * names.phx are read into the edit copy, built into a library in memory and
 * applied.  It shows what the match definition "Name" does with each token
 * and where it places it at each sensitivity level, and the match codes of
 * sample names at three sensitivities.  Last it loads the seven demonstration languages (EN, DE, ES,
 * FR, IT, NL, PT), scores sample sentences with each one's
 * language-guess definition "Language", and lets the locale-guess
 * definitions "Text" (the language guess, the language's typical letters and
 * its commonest words) choose the locale of each sentence. */
#include <stdio.h>
#include <string.h>

#include "tarvex82.h"

static const char *const regexlibs[] = {"blanks.rgx", "name_norm.rgx", "phone_digits.rgx", "email_norm.rgx",
                                        "shape.rgx"};
static const char *const schemes[] = {"street_types"};
static const char *const choppers[] = {"names.chp"};
static const char *const grammars[] = {"names.gmr"};
static const char *const vocabularies[] = {"given_names.vcb", "family_names.vcb", "name_affixes.vcb"};

static const struct {
  const char *datatype;
  const char *text;
} samples[] = {
    {"Name", "Dr. Mary Ann Jones-Smith, Jr."},
    {"Name", "  mr   john q. public "},
    {"Name", "WILLIAM SMITHJR"},
    {"Address", "1600 N Main Street Apt 4, Springfield, IL 62701"},
    {"Address", "12B Elm Street #5"},
    {"Phone", "+1 (217) 555-0123 ext. 45"},
    {"E-mail", " Mary.Jones@Example.COM "},
};

/* Pairs that sound alike, and a double-barrelled name. */
static const char *const family_names[] = {
    "SMITH",    "SMYTHE",   "KNIGHT",  "NIGHT",   "PHILLIPS", "FILIPS",  "JACKSON", "JAXON",        "MACDONALD",
    "MCDONALD", "SCHMIDT",  "SCHMITT", "STEPHENS", "STEVENS", "WRIGHT",  "RIGHT",   "SMYTHE-KNIGHT",
};

static void report(zx_session_info_ *s, const char *what, int rc) {
  char text[ZX_ERROR_TEXT_SIZE] = {0};
  int code = 0;
  zx_error_info_get(s, &code, text);
  fprintf(stderr, "%s: %d %s\n", what, rc, text);
}

static int list_datatypes(zx_session_info_ *s) {
  int count = 0;
  int rc = zx_datatype_count_get(s, &count);
  if (rc < 0) return rc;
  printf("datatypes of ENUSA (own, then inherited from EN and L1): %d\n", count);
  for (int i = 0; i < count; ++i) {
    char name[ZX_DATATYPE_NAME_SIZE] = {0};
    int tokens = 0;
    if ((rc = zx_datatype_name_get_by_index(s, i, name)) < 0) return rc;
    if ((rc = zx_datatype_token_count_get(s, i, &tokens)) < 0) return rc;
    printf("  %s:", name);
    for (int t = 0; t < tokens; ++t) {
      char token[ZX_DATATYPE_TEXT_SIZE] = {0};
      if ((rc = zx_datatype_token_value_get(s, i, t, token)) < 0) return rc;
      printf("%s %s", t ? "," : "", token);
    }
    printf("\n");
  }
  return 0;
}

/* Loads every library of the demonstration knowledge base; *chopper and
 * *scheme get the indices of the (last) chopper and scheme. */
static int load_libraries(zx_session_info_ *s, int *chopper, int *scheme) {
  printf("libraries:\n");
  for (size_t i = 0; i < sizeof regexlibs / sizeof *regexlibs; ++i) {
    int32_t index = -1, elements = 0;
    int rc = zx_aaaakv(s, regexlibs[i], NULL, &index);
    if (rc < 0) return report(s, regexlibs[i], rc), rc;
    zx_aaaaux(s, index, &elements);
    printf("  regexlib %s: %d expressions\n", regexlibs[i], (int)elements);
  }
  for (size_t i = 0; i < sizeof vocabularies / sizeof *vocabularies; ++i) {
    int index = -1, words = 0, categories = 0;
    int rc = zx_vocabulary_load(s, vocabularies[i], NULL, &index);
    if (rc < 0) return report(s, vocabularies[i], rc), rc;
    zx_aaaaoi(s, index, &words);
    zx_aaaaoj(s, index, &categories);
    printf("  vocabulary %s: %d words in %d categories\n", vocabularies[i], words, categories);
  }
  for (size_t i = 0; i < sizeof grammars / sizeof *grammars; ++i) {
    int index = -1, rules = 0;
    int rc = zx_aaaacv(s, grammars[i], &index);
    if (rc < 0) return report(s, grammars[i], rc), rc;
    zx_aaaach(s, index, &rules);
    printf("  grammar %s: %d categories\n", grammars[i], rules);
  }
  for (size_t i = 0; i < sizeof choppers / sizeof *choppers; ++i) {
    int rc = zx_chopper_load(s, choppers[i], chopper);
    if (rc < 0) return report(s, choppers[i], rc), rc;
    printf("  chopper %s: loaded\n", choppers[i]);
  }
  for (size_t i = 0; i < sizeof schemes / sizeof *schemes; ++i) {
    /* The settings (element, case-insensitive) come from the file. */
    int rc = zx_transf_scheme_load(s, schemes[i], ZX_SCHEME_FROM_FILE, -1, 0, scheme);
    if (rc < 0) return report(s, schemes[i], rc), rc;
    printf("  scheme %s: loaded\n", schemes[i]);
  }
  return 0;
}

/* Chops each sample with the demonstration chopper; brackets show the words. */
static int chop_samples(zx_session_info_ *s, int chopper) {
  printf("samples chopped by names.chp:\n");
  for (size_t i = 0; i < sizeof samples / sizeof *samples; ++i) {
    static char words[64][ZX_CHOP_WORD_SIZE];
    int count = 64;
    int rc = zx_aaaaxb(s, chopper, samples[i].text, words, &count);
    if (rc < 0) return report(s, samples[i].text, rc), rc;
    printf("  %-8s \"%s\"\n          ", samples[i].datatype, samples[i].text);
    for (int w = 0; w < count; ++w) printf(" [%s]", words[w]);
    printf("\n");
  }
  return 0;
}

/* Parses the sample names (and one written family name first, which no rule
 * of the grammar covers) with the parse definition "Name" and prints each
 * token under its datatype token's name. */
static int parse_samples(zx_session_info_ *s) {
  static const char *const more[] = {"JONES, MARY ANN"};
  const char *names[sizeof samples / sizeof *samples + sizeof more / sizeof *more];
  int count = 0, datatype = -1, datatypes = 0;
  for (size_t i = 0; i < sizeof samples / sizeof *samples; ++i)
    if (strcmp(samples[i].datatype, "Name") == 0) names[count++] = samples[i].text;
  for (size_t i = 0; i < sizeof more / sizeof *more; ++i) names[count++] = more[i];
  zx_datatype_count_get(s, &datatypes);
  for (int i = 0; i < datatypes && datatype < 0; ++i) {
    char name[ZX_DATATYPE_NAME_SIZE] = {0};
    if (zx_datatype_name_get_by_index(s, i, name) >= 0 && strcmp(name, "Name") == 0) datatype = i;
  }
  printf("names parsed by the parse definition Name (201: no parse, tokens by the no-solution tokens):\n");
  for (int i = 0; i < count; ++i) {
    static zx_token_ tokens[ZX_TOKENS_MAX];
    int n = 0;
    int rc = zx_parse(s, "Name", names[i], tokens, &n);
    if (rc < 0) return report(s, names[i], rc), rc;
    printf("  \"%s\" (%d)\n", names[i], rc);
    for (int t = 0; t < n; ++t) {
      char token[ZX_DATATYPE_TEXT_SIZE] = {0};
      zx_datatype_token_value_get(s, datatype, tokens[t].key, token);
      printf("    %-12s %s\n", token, tokens[t].value);
    }
  }
  return 0;
}

/* Applies the street-type scheme to the sample addresses. */
static int apply_scheme(zx_session_info_ *s, int scheme) {
  printf("addresses standardized by %s:\n", schemes[0]);
  for (size_t i = 0; i < sizeof samples / sizeof *samples; ++i) {
    if (strcmp(samples[i].datatype, "Address") != 0) continue;
    char out[ZX_SCHEME_TEXT_SIZE];
    int found = 0;
    int rc = zx_transf_scheme_apply(s, scheme, samples[i].text, out, (int)sizeof out, &found);
    if (rc < 0) return report(s, samples[i].text, rc), rc;
    printf("  \"%s\" -> \"%s\" (%d found)\n", samples[i].text, out, found);
  }
  return 0;
}

/* The shape of each sample: letters to "A" or "a", digits to "9". */
static int shape_samples(zx_session_info_ *s) {
  printf("sample shapes by the pattern-analysis definition Shape:\n");
  for (size_t i = 0; i < sizeof samples / sizeof *samples; ++i) {
    char shape[ZX_PATTERN_SIZE] = {0};
    int rc = zx_pattern_analyze(s, "Shape", samples[i].text, shape);
    if (rc < 0) return report(s, samples[i].text, rc), rc;
    printf("  %-8s \"%s\"\n           \"%s\"\n", samples[i].datatype, samples[i].text, shape);
  }
  return 0;
}

/* Reads the rules of names.phx into the session's edit copy, builds a
 * library in memory from them and prints each family name's phonetic form. */
static int phonetic_forms(zx_session_info_ *s) {
  int32_t count = 0, index = -1;
  int rc = zx_aaaaid(s, "names.phx", NULL);
  if (rc < 0) return report(s, "names.phx", rc), rc;
  zx_aaaaif(s, &count);
  if ((rc = zx_aaaaim(s, "names", &index)) < 0) return report(s, "a phonetics library", rc), rc;
  for (int32_t i = 0; i < count && rc >= 0; ++i) {
    char search[ZX_PHONETICS_TEXT_SIZE], replacement[ZX_PHONETICS_TEXT_SIZE];
    int32_t priority = 0, flags = 0, rule = -1;
    rc = zx_aaaaig(s, i, search, replacement, &priority, &flags);
    if (rc >= 0) rc = zx_aaaain(s, index, search, replacement, priority, flags, &rule);
  }
  if (rc >= 0) rc = zx_aaaaio(s, index);
  zx_aaaaii(s);
  if (rc < 0) {
    report(s, "names.phx rules", rc);
    zx_aaaaik(s, index);
    return rc;
  }
  printf("phonetic forms by names.phx (%d rules):\n", (int)count);
  for (size_t i = 0; i < sizeof family_names / sizeof *family_names && rc >= 0; ++i) {
    char form[ZX_PHONETICS_TEXT_SIZE];
    rc = zx_aaaaiq(s, index, family_names[i], form, ZX_PHONETICS_TEXT_SIZE - 5);
    if (rc < 0) report(s, family_names[i], rc);
    else printf("  %-14s %s\n", family_names[i], form);
  }
  zx_aaaaik(s, index);
  return rc < 0 ? rc : 0;
}

/* One list of a match definition token: each entry's name and sensitivity
 * range {low-high}; a scheme that ends the token's processing says "stop". */
static int print_match_list(zx_session_info_ *s, int d, int t, const char *what,
                            int (*count_get)(zx_session_info_ *, int, int, int *),
                            int (*entry_get)(zx_session_info_ *, int, int, int, char *, int *, int *)) {
  int count = 0;
  int rc = count_get(s, d, t, &count);
  for (int k = 0; rc >= 0 && k < count; ++k) {
    static char name[4100];
    int high = 0, low = 0, stop = 0;
    unsigned flags = 0;
    rc = entry_get ? entry_get(s, d, t, k, name, &high, &low) : zx_aaaaft(s, d, t, k, name, &flags, &stop, &high, &low);
    if (rc >= 0) printf("      %s %s {%d-%d}%s\n", what, name, low, high, stop ? " stop" : "");
  }
  return rc;
}

/* The match definition Name: what each token's value goes through, and
 * where it is placed in the code at each sensitivity level. */
static int match_definition(zx_session_info_ *s) {
  int d = -1, tokens = 0;
  unsigned size = 0;
  int rc = zx_match_defn_index_get_by_name(s, "Name", &d);
  if (rc >= 0) rc = zx_aaaaqi(s, d, &tokens);
  if (rc >= 0) rc = zx_match_defn_matchcode_length_get(s, d, &size);
  if (rc < 0) return report(s, "match definition Name", rc), rc;
  printf("match definition Name: %d tokens, codes of %u code points\n", tokens, (size - 1) / 4);
  char names[8][ZX_DEFN_NAME_SIZE];
  if (tokens > 8) tokens = 8;
  for (int t = 0; t < tokens; ++t) {
    if ((rc = zx_aaaaqj(s, d, t, names[t])) < 0) return report(s, "a token name", rc), rc;
    printf("  %s\n", names[t]);
    if ((rc = print_match_list(s, d, t, "regexlib", zx_aaaafk, zx_aaaafl)) < 0 ||
        (rc = print_match_list(s, d, t, "scheme", zx_aaaafs, NULL)) < 0 ||
        (rc = print_match_list(s, d, t, "noise", zx_aaaafo, zx_aaaafp)) < 0 ||
        (rc = print_match_list(s, d, t, "phonetics", zx_aaaafw, zx_aaaafx)) < 0)
      return report(s, names[t], rc), rc;
  }
  printf("  windows by level:");
  for (int t = 0; t < tokens; ++t) printf(" %14s", names[t]);
  printf("\n");
  for (int level = 0; level < 10; ++level) {
    unsigned sensitivity = 0;
    printf("  ");
    for (int t = 0; t < tokens; ++t) {
      int start = 0, end = 0;
      char window[32];
      if ((rc = zx_aaaaga(s, d, t, level, &sensitivity, &start, &end)) < 0) return report(s, "a window", rc), rc;
      if (t == 0) printf("%16u:", sensitivity);
      snprintf(window, sizeof window, "%d-%d", start, end);
      printf(" %14s", window);
    }
    printf("\n");
  }
  return 0;
}

/* Match codes of sample names at three sensitivities: names that should
 * count as the same share a code, more of them the lower the sensitivity.
 * Codes are opaque (scrambled) but the same in every installation. */
static const char *const match_names[] = {"Bob Smith",  "Robert Smith", "Dr. Robert Smyth", "Bill Phillips",
                                          "William Filips", "Mary Ann Jones-Smith", "JONES, MARY ANN"};

static int match_codes(zx_session_info_ *s) {
  static const unsigned sens[3] = {95, 85, 50};
  unsigned size = 0;
  int d = -1;
  int rc = zx_match_defn_index_get_by_name(s, "Name", &d);
  if (rc >= 0) rc = zx_match_defn_matchcode_length_get(s, d, &size);
  if (rc < 0 || size > 200) return report(s, "match definition Name", rc), rc < 0 ? rc : -1;
  printf("match codes by the definition Name at %u, %u and %u:\n", sens[0], sens[1], sens[2]);
  for (size_t i = 0; i < sizeof match_names / sizeof match_names[0]; ++i) {
    char buf[3][200];
    char *codes[3] = {buf[0], buf[1], buf[2]};
    rc = zx_match_multiple_sens(s, "Name", sens, 3, match_names[i], codes);
    if (rc < 0) return report(s, match_names[i], rc), rc;
    printf("  %-22s [%s] [%s] [%s]%s\n", match_names[i], buf[0], buf[1], buf[2], rc == 201 ? " (no parse)" : "");
  }
  return 0;
}

static const struct {
  int code;
  const char *iso;
} languages[] = {{29000, "EN"}, {39000, "DE"}, {109000, "ES"}, {35000, "FR"},
                 {55000, "IT"}, {28000, "NL"}, {88000, "PT"}};
#define LANGUAGES ((int)(sizeof languages / sizeof *languages))

static const char *const sentences[] = {
    "The weather is lovely this morning", "Das Wetter ist heute wunderschön",
    "El tiempo es muy agradable hoy",     "Il fait très beau ce matin",
    "Oggi il tempo è bellissimo",         "Het weer is vandaag prachtig",
    "Não sei onde estão as minhas chaves",
};

/* The locale of each sentence among the seven, chosen by their locale-guess
 * definitions "Text", with the chosen candidate's score from the record. */
static int guess_locales(zx_session_info_ *s) {
  int codes[LANGUAGES];
  for (int l = 0; l < LANGUAGES; ++l) codes[l] = languages[l].code;
  zx_guess_info *info = NULL;
  int rc = zx_guess_info_init(s, &info);
  if (rc < 0) return report(s, "a locale-guess record", rc), rc;
  zx_locale_set(s, 29000);
  printf("locales guessed by the locale-guess definitions \"Text\":\n");
  for (size_t i = 0; rc >= 0 && i < sizeof sentences / sizeof *sentences; ++i) {
    int guessed = -1, count = 0;
    rc = zx_guess_locale_with_info(s, "Text", sentences[i], codes, NULL, LANGUAGES, &guessed, info);
    if (rc < 0) {
      report(s, sentences[i], rc);
      break;
    }
    zx_guess_info_pruned_locales_count_get(s, info, &count);
    for (int l = 0; l < count; ++l) {
      int code = -1;
      double lang = 0, known = 0, pattern = 0, score = 0;
      zx_guess_info_pruned_locale_get(s, info, l, &code);
      if (code != guessed) continue;
      zx_guess_info_language_guess_score_get(s, info, l, &lang);
      zx_guess_info_known_regexlib_score_get(s, info, l, &known);
      zx_guess_info_pattern_score_get(s, info, l, &pattern);
      zx_guess_info_score_get(s, info, l, &score);
      for (int k = 0; k < LANGUAGES; ++k)
        if (languages[k].code == code)
          printf("  %s %4d (L %4.0f, R %4.0f, P %4.0f)  \"%s\"\n", languages[k].iso, (int)score, lang, known, pattern,
                 sentences[i]);
    }
    if (guessed < 0) printf("  --                             \"%s\"\n", sentences[i]);
  }
  zx_guess_info_free(s, info);
  return rc < 0 ? rc : 0;
}

/* Scores each sentence with every language's definition (its locale made
 * current) and names the best. */
static int guess_languages(zx_session_info_ *s) {
  int rc = zx_session_encoding_set(s, 13); /* the sentences are UTF-8 */
  for (int l = 0; rc >= 0 && l < LANGUAGES; ++l)
    rc = zx_zem_locale_load(s, languages[l].code,
                            ZX_LOAD_DATATYPES | ZX_LOAD_LANGUAGE_GUESS | ZX_LOAD_LOCALE_GUESS);
  if (rc < 0) return report(s, "loading the languages", rc), rc;
  printf("language guesses (scores 0-1000 by the definitions \"Language\"):\n ");
  for (int l = 0; l < LANGUAGES; ++l) printf(" %5s", languages[l].iso);
  printf("\n");
  for (size_t i = 0; i < sizeof sentences / sizeof *sentences; ++i) {
    int best = 0;
    int scores[LANGUAGES];
    for (int l = 0; l < LANGUAGES; ++l) {
      zx_locale_set(s, languages[l].code);
      if ((rc = zx_language_guess_score(s, "Language", sentences[i], &scores[l])) < 0)
        return report(s, sentences[i], rc), rc;
      if (scores[l] > scores[best]) best = l;
    }
    printf(" ");
    for (int l = 0; l < LANGUAGES; ++l) printf(" %5d", scores[l]);
    printf("  %s \"%s\"\n", languages[best].iso, sentences[i]);
  }
  if ((rc = guess_locales(s)) < 0) return rc;
  for (int l = 0; l < LANGUAGES; ++l)
    if (languages[l].code != 29000) /* EN stays: ENUSA is built on it */ zx_zem_locale_unload(s, languages[l].code);
  return 0;
}

/* Proper case of the sample names, by the case definition Proper Name (its
 * known words and Roman numerals) and by plain locale rules. */
static int case_samples(zx_session_info_ *s) {
  static const char *names[] = {"o'neil mcdonald", "MARIA DE LA CRUZ", "henry viii", "JAN VAN DER BERG"};
  printf("names proper-cased with and without the case definition Proper Name:\n");
  for (size_t i = 0; i < sizeof names / sizeof *names; ++i) {
    char with[ZX_CASE_TEXT_SIZE] = {0}, without[ZX_CASE_TEXT_SIZE] = {0};
    int rc = zx_propercase(s, "Proper Name", names[i], with, -1);
    if (rc < 0) return report(s, names[i], rc), rc;
    rc = zx_propercase(s, NULL, names[i], without, -1);
    if (rc < 0) return report(s, names[i], rc), rc;
    printf("  \"%s\"\n           \"%s\" (plain \"%s\")\n", names[i], with, without);
  }
  return 0;
}

/* What each contact field holds, by the identification definition Contact
 * Field: a known organisation, an e-mail address or a phone number (one
 * word each), an organisation suffix, a person name, a street address, or
 * nothing recognised. */
static int identify_fields(zx_session_info_ *s) {
  static const char *const fields[] = {
      "Dr. Jane Q. Smith",      "Mary Ann Jones",    "Acme Widgets Inc",      "Initech LLC",
      "IBM",                    "General Electric",  "1600 N Main St Apt 4",  "350 Fifth Avenue",
      "(217) 555-0123",         "+1 217-555-0199",   "jane.smith@example.com", "xyzzy",
  };
  printf("contact fields identified by the identification definition Contact Field:\n");
  for (size_t i = 0; i < sizeof fields / sizeof *fields; ++i) {
    char value[ZX_IDENT_TEXT_SIZE] = {0};
    int rc = zx_identify(s, "Contact Field", fields[i], value);
    if (rc < 0) return report(s, fields[i], rc), rc;
    printf("  %-24s %s\n", fields[i], value);
  }
  return 0;
}

/* The tokens of the datatype Contact pulled out of lines of free text by
 * the extraction definition Contact: the state by the known-word scheme
 * us_states, the name and street address by the person-name and address
 * grammars, the e-mail address, phone number and postal code as single
 * words of their shape. */
static int extract_contacts(zx_session_info_ *s) {
  static const char *const lines[] = {
      "Call Dr. Jane Q. Smith at (217) 555-0123 or jane.smith@example.com, 1600 N Main St, Springfield, IL 62701",
      "write to bob.jones@example.org or 512-555-0199, John Jones, 42 Oak Ave Apt 7, Austin Texas 78701",
  };
  int index = -1;
  int rc = zx_extraction_defn_index_get_by_name(s, "Contact", &index);
  if (rc < 0) return report(s, "Contact", rc), rc;
  printf("contact details extracted by the extraction definition Contact:\n");
  for (size_t i = 0; i < sizeof lines / sizeof *lines; ++i) {
    zx_token_ tokens[ZX_TOKENS_MAX];
    int count = 0;
    rc = zx_extract(s, "Contact", lines[i], tokens, &count);
    if (rc < 0) return report(s, lines[i], rc), rc;
    printf("  \"%s\"\n", lines[i]);
    for (int k = 0; k < count; ++k) {
      char name[ZX_DEFN_NAME_SIZE] = {0};
      rc = zx_extraction_defn_token_name_get(s, index, k, name);
      if (rc < 0) return report(s, "token name", rc), rc;
      printf("    %-15s %s\n", name, tokens[k].value);
    }
  }
  return 0;
}

/* The gender of a few names by the gender-analysis definition Name: the
 * given and middle names vote through given_sex.vcb (made from the census lists); a given name the
 * vocabulary does not know votes F when it ends in "a".  A tie, no vote or
 * a name the parse cannot take gives the default U. */
static int gender_samples(zx_session_info_ *s) {
  static const char *const names[] = {"Dr. Mary Ann Jones-Smith, Jr.", "mr john q. public", "Andrea Smith",
                                      "Lee Smith", "Lee Mary Smith", "JONES, MARY ANN"};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    char gender[ZX_GENDER_VALUE_SIZE];
    int rc = zx_gender_determine(s, "Name", names[i], gender);
    if (rc < 0) return report(s, "gender", rc), rc;
    printf("gender of \"%s\": %s\n", names[i], gender);
  }
  return 0;
}

/* The standard form of sample names by the standardization definition Name
 * (its tokens from the parse definition Name, proper-cased through the case
 * definition Proper Name, the suffix after a comma) and of sample addresses
 * by Address (one token: directions and street types abbreviated, upper
 * case).  A name the parse cannot take comes back whole (201); 251 says the
 * standard form is the input. */
static int standardize_samples(zx_session_info_ *s) {
  static const struct {
    const char *defn, *text;
  } samples[] = {
      {"Name", "mr  john smith jr"},         {"Name", "DR. MARY ANN O'NEIL"},
      {"Name", "henry mcdonald iii"},        {"Name", "JONES, MARY ANN"},
      {"Address", "1600 north main street"}, {"Address", "350 Fifth Avenue"},
      {"Address", "12 south west boulevard"},
  };
  printf("standard forms by the standardization definitions Name and Address:\n");
  for (size_t i = 0; i < sizeof samples / sizeof samples[0]; ++i) {
    char standard[ZX_TOKEN_VALUE_SIZE] = {0};
    int rc = zx_standardize(s, samples[i].defn, samples[i].text, standard);
    if (rc < 0) return report(s, samples[i].text, rc), rc;
    printf("  %-8s %-32s \"%s\"%s\n", samples[i].defn, samples[i].text, standard,
           rc == 201 ? " (no parse)" : rc == 251 ? " (unchanged)" : "");
  }
  return 0;
}

int main(int argc, char **argv) {
  const char *kb = argc > 1 ? argv[1] : TARVEX_DEMO_KB;
  char version[65];
  int number = zx_version_get(version);
  printf("%s (interface %d.%d)\n", version, number >> 8, number & 0xff);

  zx_session_info_ *session = NULL;
  int rc = zx_init(&session, kb);
  if (rc < 0) {
    fprintf(stderr, "zx_init failed: %d\n", rc);
    return 1;
  }
  printf("knowledge base: %s\n", kb);
  rc = zx_zem_locale_load(session, ZX_LOCALE_ENUSA, ZX_LOAD_ALL);
  if (rc < 0) {
    report(session, "loading ENUSA", rc);
    zx_close(session);
    return 1;
  }
  if (rc > 0) printf("ENUSA loaded with warnings (%d)\n", rc);
  int chopper = -1, scheme = -1;
  int failed = list_datatypes(session) < 0 || load_libraries(session, &chopper, &scheme) < 0 ||
               chop_samples(session, chopper) < 0 || parse_samples(session) < 0 || apply_scheme(session, scheme) < 0 ||
               shape_samples(session) < 0 || identify_fields(session) < 0 ||
               extract_contacts(session) < 0 || phonetic_forms(session) < 0 ||
               case_samples(session) < 0 || match_definition(session) < 0 || match_codes(session) < 0 ||
               gender_samples(session) < 0 || standardize_samples(session) < 0 || guess_languages(session) < 0;
  zx_zem_locale_unload(session, ZX_LOCALE_ENUSA);
  zx_close(session);
  return failed ? 1 : 0;
}
