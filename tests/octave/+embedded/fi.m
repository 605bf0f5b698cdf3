% Stand-in of a fixed-point object for the MEX tests: the values must be
% exact in the format (signedness, word length, fraction length). `double`
% answers the values; `get` the stored integers ("int", in the smallest
% built-in integer class of the word length and signedness, double above 32
% bits), "WordLength" and "FractionLength".
classdef fi
  properties (SetAccess = private)
    Values
    Signed
    Word
    Fraction
  end
  methods
    function obj = fi(values, isSigned, word, fraction)
      if nargin ~= 4
        error('fi: wrong number of arguments');
      end
      if word < 1 || word > 128 || word ~= fix(word) || fraction ~= fix(fraction)
        error('fi: the word length must be an integer in 1 to 128 and the fraction length an integer');
      end
      stored = double(values) * 2^fraction;
      if isSigned
        low = -2^(word - 1);
        high = 2^(word - 1);
      else
        low = 0;
        high = 2^word;
      end
      if any(~isfinite(stored(:))) || any(stored(:) ~= fix(stored(:))) || any(stored(:) < low) || any(stored(:) >= high)
        error('fi: a value is not exact in the format');
      end
      obj.Values = double(values);
      obj.Signed = logical(isSigned);
      obj.Word = word;
      obj.Fraction = fraction;
    end
    function d = double(obj)
      d = obj.Values;
    end
    function r = get(obj, name)
      switch name
        case 'int'
          stored = obj.Values * 2^obj.Fraction;
          if obj.Word > 32
            r = stored;
            return;
          elseif obj.Word > 16
            cls = 'int32';
          elseif obj.Word > 8
            cls = 'int16';
          else
            cls = 'int8';
          end
          if ~obj.Signed
            cls = ['u' cls];
          end
          r = cast(stored, cls);
        case 'WordLength'
          r = obj.Word;
        case 'FractionLength'
          r = obj.Fraction;
        otherwise
          error('get: embedded.fi has no property ''%s''', name);
      end
    end
  end
end
