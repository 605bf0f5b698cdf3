/* An intermediate variable (t), a registered copy (u) that feeds an
   operation, and a copy (z) that is itself an output. */
long a, b, c, t, u, y, z;

void chain()
{
  t = a * b;
  u = c;
  y = t + u;
  z = a;
}
