% The control block's feature settings loaded from this Octave's base
% workspace (mctl_feature_probe): every class of field, the warnings with
% their texts, and a feature removed before the next load.
1; % a script: the helpers first

function clear_features()
  evalin('base', 'clear OSRLA_Features');
end

% The probe's console text for the arguments equals the lines.
function expect(args, lines)
  out = evalc('mctl_feature_probe(args{:})');
  want = sprintf('%s\n', lines{:});
  if ~strcmp(out, want)
    error('mctl_feature_probe(%s):\n got:\n%s\n expected:\n%s', strjoin(args, ', '), out, want);
  end
end

clear_features();
expect({'EnableCaching', 'boolean'}, {'EnableCaching: undefined'});

assignin('base', 'OSRLA_Features', 5);
expect({'X', 'double'}, {['warning OSRLA_FEATURES_VARIABLE_NOT_STRUCT: ' ...
                          'The feature settings variable is not a structure; it is ignored.'], ...
                         'X: undefined'});

s = struct('EnableCaching', true);
s(2).EnableCaching = true;
assignin('base', 'OSRLA_Features', s);
expect({'EnableCaching', 'boolean'}, ...
       {['warning OSRLA_FEATURES_MULTIPLE_ELEMENTS: The feature settings variable is a structure array ' ...
         'with more than one element; it is ignored and every feature keeps its default.'], ...
        'EnableCaching: undefined'});

f = struct();
f.EnableCaching = true;
f.Debug = 1;
f.X = [1 2];
f.E = [];
f.F = [true false];
f.S = 'some text';
f.L = {'a', 3, 'b'};
f.C = {};
f.M = struct('alpha', 'one', 'beta', 7, 'gamma', 'three');
f.I = int32(4);
f.G = single(1);
f.H = @sin;
f.Last = 2.5;
assignin('base', 'OSRLA_Features', f);
expect({'EnableCaching', 'boolean', 'EnableCaching', 'double', 'Debug', 'double', 'Debug', 'boolean', ...
        'X', 'double', 'E', 'double', 'F', 'boolean', 'S', 'string', 'L', 'list', 'C', 'list', 'M', 'map', ...
        'I', 'double', 'G', 'double', 'H', 'double', 'Last', 'double'}, ...
       {'warning FIELD_IS_NON_SCALAR_DOUBLE: The feature setting ''X'' is a numeric array, not a scalar; it is ignored.', ...
        'warning FIELD_IS_NON_SCALAR_DOUBLE: The feature setting ''E'' is a numeric array, not a scalar; it is ignored.', ...
        'warning FIELD_IS_NON_SCALAR_LOGICAL: The feature setting ''F'' is a logical array, not a scalar; it is ignored.', ...
        'warning CELLARRAY_ELEMENT_IS_NOT_A_STRING: Element 2 of the feature setting ''L'' is of type double, not a string; it is ignored.', ...
        'warning SUBFIELD_IS_NOT_A_STRING: The subfield ''beta'' of the feature setting ''M'' is not a string; it is ignored.', ...
        'warning UNSUPPORTED_FIELD_TYPE: The feature setting ''I'' has the unsupported type int32; it is ignored.', ...
        'warning UNSUPPORTED_FIELD_TYPE: The feature setting ''G'' has the unsupported type single; it is ignored.', ...
        'warning UNSUPPORTED_FIELD_TYPE: The feature setting ''H'' has the unsupported type function_handle; it is ignored.', ...
        'EnableCaching: true', 'EnableCaching: not double', 'Debug: 1', 'Debug: true', ...
        'X: undefined', 'E: undefined', 'F: undefined', 'S: ''some text''', 'L: a,b', 'C: undefined', ...
        'M: alpha=one,gamma=three', 'I: undefined', 'G: undefined', 'H: undefined', 'Last: 2.5'});

% A feature set by one load and removed from the structure before the
% next reads its default (undefined) in the next.
assignin('base', 'OSRLA_Features', struct('Debug', true, 'Other', false));
expect({'Debug', 'boolean'}, {'Debug: true'});
assignin('base', 'OSRLA_Features', struct('Other', false));
expect({'Debug', 'boolean', 'Other', 'boolean'}, {'Debug: undefined', 'Other: false'});
clear_features();
expect({'Other', 'boolean'}, {'Other: undefined'});
