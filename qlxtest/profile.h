// INI-style profile files: sections "[name]" and key lines "key=value".
// Every call opens the file by name, reads it from the start and closes it;
// a write copies the file with the one line changed or added into a temporary
// file in the same directory and puts that in the old one's place.
#pragma once

int getProfileString(const char *section, const char *key, const char *defval, char *buffer,
                     int size, const char *filename);
int getProfileInt(const char *section, const char *key, int defval, const char *filename);
int writeProfileString(const char *section, const char *key, const char *value,
                       const char *filename);
