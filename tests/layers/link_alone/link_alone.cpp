// One library linked alone into a program: LINK_ALONE_HEADER names a public
// header of the library and LINK_ALONE_CALL a call into it, so the program
// needs the library's code and everything that code needs.  The build fails
// when the library leans on a symbol that only another library, linked
// beside it by chance, provides.  The call is never made: the link is the test.
#include LINK_ALONE_HEADER

int main(int argc, char **) {
  if (argc > 1000) {
    LINK_ALONE_CALL;
  }
  return 0;
}
