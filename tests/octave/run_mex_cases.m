% Script: runs the MEX helpers' case table ostrel_table_file against the
% function ostrel_table_module in this Octave, from the table's folder (or
% from ostrel_table_folder when that variable is set), in the base workspace. Each row's setup statements run first. The console text of
% the call (evalc) must equal the row's lines and the results it hands back
% the row's results (class, size and values), or the call must fail with the
% row's error, compared without the "<name>: " that Octave puts in front (of
% errors and of printed MEX warnings) and without trailing blanks and line
% ends. A row that asks for results and
% lists none expects the call to hand back nothing, which Octave reports as
% an undefined element of the return list. Ends with an error naming the
% failed rows; ostrel_table_module and ostrel_table_file are kept.
warning('off', 'backtrace');
ostrel_rows = read_case_table(ostrel_table_file);
ostrel_failed = {};
ostrel_home = pwd;
if exist('ostrel_table_folder', 'var') && ~isempty(ostrel_table_folder)
  cd(ostrel_table_folder);
else
  cd(fileparts(ostrel_table_file));
end
ostrel_trim = @(text) regexprep(text, '[ \t\r\n]+$', '');
ostrel_prefix = [ostrel_table_module ': '];
for ostrel_k = 1:numel(ostrel_rows)
  ostrel_row = ostrel_rows(ostrel_k);
  for ostrel_s = 1:numel(ostrel_row.setup)
    eval(ostrel_row.setup{ostrel_s});
  end
  ostrel_args = ostrel_row.args;
  ostrel_error = '';
  ostrel_out = {};
  clear ans;
  if ostrel_row.nargout > 0
    % Named outputs: Octave reports an output that the call left undefined.
    ostrel_names = strjoin(arrayfun(@(i) sprintf('ostrel_o%d', i), 1:ostrel_row.nargout, 'UniformOutput', false), ', ');
    ostrel_console = evalc(sprintf(['try, [%s] = %s(ostrel_args{:}); ostrel_out = {%s}; ' ...
                                    'catch ostrel_e, ostrel_error = ostrel_e.message; end'], ...
                                   ostrel_names, ostrel_table_module, ostrel_names));
  else
    ostrel_console = evalc(sprintf('try, %s(ostrel_args{:}); catch ostrel_e, ostrel_error = ostrel_e.message; end', ...
                                   ostrel_table_module));
    if exist('ans', 'var')
      ostrel_out = {ans};
    end
  end
  if isempty(ostrel_row.err) && isempty(ostrel_row.results) && ostrel_row.nargout > 0 && ...
     ~isempty(regexp(ostrel_error, 'undefined', 'once'))
    % Nothing handed back.
    ostrel_error = '';
    ostrel_out = {};
  end
  if strncmp(ostrel_error, ostrel_prefix, numel(ostrel_prefix))
    ostrel_error = ostrel_error(numel(ostrel_prefix) + 1:end);
  end
  ostrel_lines = strsplit(ostrel_console, "\n", 'CollapseDelimiters', false);
  if ~isempty(ostrel_lines) && isempty(ostrel_lines{end})
    ostrel_lines(end) = [];
  end
  % Octave puts the function's name in front of a MEX warning as of an error.
  ostrel_lines = regexprep(ostrel_lines, ['^warning: ' regexptranslate('escape', ostrel_prefix)], 'warning: ');
  ostrel_why = '';
  if ~strcmp(ostrel_trim(ostrel_error), ostrel_trim(ostrel_row.err))
    ostrel_why = sprintf('expected error [%s], got [%s]', ostrel_row.err, ostrel_error);
  elseif isempty(ostrel_row.err)
    if numel(ostrel_lines) ~= numel(ostrel_row.lines) || ~all(strcmp(ostrel_lines(:), ostrel_row.lines(:)))
      ostrel_why = sprintf('console [%s]', strjoin(ostrel_lines, '|'));
    end
    ostrel_given = numel(ostrel_out);
    if ostrel_given ~= numel(ostrel_row.results)
      ostrel_why = sprintf('%s; %d results handed back, %d expected', ostrel_why, ostrel_given, ...
                           numel(ostrel_row.results));
    else
      for ostrel_r = 1:ostrel_given
        ostrel_want = eval(ostrel_row.results{ostrel_r});
        ostrel_got = ostrel_out{ostrel_r};
        if ~strcmp(class(ostrel_got), class(ostrel_want)) || ~isequal(size(ostrel_got), size(ostrel_want)) || ...
           ~isequal(ostrel_got, ostrel_want)
          if ischar(ostrel_got)
            ostrel_shown = ['''' ostrel_got ''''];
          else
            ostrel_shown = mat2str(ostrel_got);
          end
          ostrel_why = sprintf('%s; result %d is %s %s %s, expected %s', ostrel_why, ostrel_r, class(ostrel_got), ...
                               mat2str(size(ostrel_got)), ostrel_shown, ostrel_row.results{ostrel_r});
        end
      end
    end
  end
  if ~isempty(ostrel_why)
    ostrel_failed{end + 1} = ostrel_row.title;
    printf('FAILED: %s (line %d of the table): %s\n', ostrel_row.title, ostrel_row.line, ostrel_why);
  end
end
cd(ostrel_home);
printf('%s (%s): %d rows, %d failed\n', ostrel_table_module, ostrel_table_file, numel(ostrel_rows), ...
       numel(ostrel_failed));
if ~isempty(ostrel_failed)
  error('%s: failed rows: %s', ostrel_table_module, strjoin(ostrel_failed, ', '));
end
