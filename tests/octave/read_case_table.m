% rows = read_case_table(file): the rows of a case table of the MEX tests, as
% GNU Octave must answer them (lines tagged "=" and "o", errors "error" and
% "oerror"). The format is described in tests/platform/host/matlab/data/README.md.
function rows = read_case_table(file)
  fid = fopen(file, 'r');
  if fid < 0
    error('read_case_table: cannot open %s', file);
  end
  cleaner = onCleanup(@() fclose(fid));
  rows = struct('title', {}, 'setup', {}, 'args', {}, 'nargout', {}, 'lines', {}, 'err', {}, 'line', {}, 'results', {});
  row = [];
  number = 0;
  while true
    text = fgetl(fid);
    if ~ischar(text)
      break;
    end
    number = number + 1;
    if isempty(strtrim(text)) || text(1) == '#'
      continue;
    end
    [tag, rest] = split_tag(text);
    if strcmp(tag, 'case')
      if ~isempty(row)
        error('read_case_table: %s:%d: case inside a case', file, number);
      end
      row = struct('title', rest, 'setup', {{}}, 'args', {{}}, 'nargout', 0, 'lines', {{}}, 'err', '', 'line', number, ...
                   'results', {{}});
      continue;
    end
    if isempty(row)
      error('read_case_table: %s:%d: "%s" outside a case', file, number, tag);
    end
    switch tag
      case 'end'
        rows(end + 1) = row;
        row = [];
      case 'setup'
        row.setup{end + 1} = rest;
      case 'arg'
        row.args{end + 1} = eval(rest);
      case 'argtext'
        row.args{end + 1} = expand_repeats(rest);
      case 'argrows'
        row.args{end + 1} = char(strsplit(rest, '|'));
      case 'nargout'
        row.nargout = str2double(rest);
      case {'=', 'o'}
        row.lines{end + 1} = rest;
      case 'm'
      case {'error', 'oerror'}
        row.err = rest;
      case 'merror'
      case 'result'
        row.results{end + 1} = rest;
      otherwise
        error('read_case_table: %s:%d: unknown tag "%s"', file, number, tag);
    end
  end
  if ~isempty(row)
    error('read_case_table: %s: the last case has no end', file);
  end
end

function [tag, rest] = split_tag(text)
  space = find(text == ' ', 1);
  if isempty(space)
    tag = text;
    rest = '';
  else
    tag = text(1:space - 1);
    rest = text(space + 1:end);
  end
end

% "{N*unit}" stands for unit repeated N times.
function out = expand_repeats(text)
  out = '';
  while true
    [s, e, ~, ~, tokens] = regexp(text, '\{(\d+)\*([^}]*)\}', 'once');
    if isempty(s)
      out = [out text];
      return;
    end
    out = [out text(1:s - 1) repmat(tokens{2}, 1, str2double(tokens{1}))];
    text = text(e + 1:end);
  end
end
