% fi(value, signed, word length, fraction length): the stand-in fixed-point
% object of the MEX tests (see +embedded/fi.m).
function f = fi(value, isSigned, word, fraction)
  f = embedded.fi(value, isSigned, word, fraction);
end
