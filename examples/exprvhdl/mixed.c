/* Mixed widths and signedness: casts between char, short and long, logic
   operations and shifts. */
unsigned char uc;
char c;
short s;
unsigned short us;
long a, b, y, w, v, x;
char k;
short m;

void mixed()
{
  y = a * s + c;
  w = a & us | b ^ uc;
  v = a << uc;
  x = a >> us;
  k = a - b;
  m = s + c;
}
