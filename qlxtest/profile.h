// INI-style profile files: sections "[name]" and key lines "key=value".
// Every call opens the file by name, reads it from the start and closes it;
// a write copies the file with the one line changed or added into a temporary
// file in the same directory and puts that in the old one's place.
// writeProfileStrings writes several keys of one section in one such step.
#pragma once

int getProfileString(const char *section, const char *key, const char *defval, char *buffer, int size,
                     const char *filename);
int getProfileInt(const char *section, const char *key, int defval, const char *filename);
int writeProfileString(const char *section, const char *key, const char *value, const char *filename);

struct ProfileEntry {
  const char *key;
  const char *value;
};
// Writes `count` key lines of `section` in one replacement of the file;
// false (and the file as it was) when any of them cannot be written.
bool writeProfileStrings(const char *section, const ProfileEntry *entries, int count, const char *filename);
