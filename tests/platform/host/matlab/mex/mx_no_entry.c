/* A module that exports no mexFunction: loading it as a MEX function is an
 * error naming the file. */
int mx_no_entry_marker(void);

int mx_no_entry_marker(void) { return 1; }
