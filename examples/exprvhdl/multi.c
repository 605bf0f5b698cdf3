/* Several outputs of different depths: the shorter paths are delayed so
   that every output arrives in the same clock cycle. */
long a, b, c, d, p, q, r;

void multi()
{
  p = a * b + c;
  q = a + d;
  r = c - d;
}
